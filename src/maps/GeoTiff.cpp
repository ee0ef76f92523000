#include "maps/GeoTiff.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

#include "image/ImageError.hpp"
#include "platform/AtomicFile.hpp"

namespace pellmark::maps {

namespace {

void Fail(const std::string& path, const std::string& what) {
  const char* reason = CPLGetLastErrorMsg();
  throw image::EImageError(path + ": " + what +
                           (reason != nullptr && *reason != 0 ? ": " + std::string(reason) : ""));
}

// A file in GDAL's memory file system, removed however the write ends.
struct TMemoryFile {
  std::string Name;
  ~TMemoryFile() { VSIUnlink(Name.c_str()); }
};

std::string MemoryName() {
  static std::atomic<unsigned long> counter{0};
  return "/vsimem/pellmark-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tif";
}

GDALDataType BufferType(const uint8_t*) { return GDT_Byte; }
GDALDataType BufferType(const float*) { return GDT_Float32; }

void Register() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
}

// GDAL's reason goes into the error raised, not onto the user's terminal as well.
struct TQuietErrors {
  TQuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~TQuietErrors() { CPLPopErrorHandler(); }
  TQuietErrors(const TQuietErrors&) = delete;
  TQuietErrors& operator=(const TQuietErrors&) = delete;
};

struct TCloseDataset {
  void operator()(void* d) const { GDALClose(d); }
};
using TDataset = std::unique_ptr<void, TCloseDataset>;

// Every band's cells are in memory of type T; the file's bands are of `type`, GDAL converting.
template <typename T>
void Write(const std::string& path, const TLatLonGrid& grid, const std::vector<const std::vector<T>*>& bands,
           const std::vector<std::string>& descriptions, double no_data, GDALDataType type,
           const TMetadata& metadata, bool keep_existing) {
  const size_t cells =
      static_cast<size_t>(std::max(grid.Width, 0)) * static_cast<size_t>(std::max(grid.Height, 0));
  if (grid.Width <= 0 || grid.Height <= 0 || bands.empty() ||
      std::any_of(bands.begin(), bands.end(),
                  [cells](const std::vector<T>* b) { return b->size() != cells; }))
    throw image::EImageError(path + ": the cells do not fill the grid");
  Register();
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) Fail(path, "GDAL has no GeoTIFF driver");

  TMemoryFile memory{MemoryName()};
  CPLErrorReset();
  // Deflate at its fastest level with the horizontal predictor: the pictures' neighbours are
  // alike along a row, and a pass's files are written on every decode.
  const char* options[] = {"COMPRESS=DEFLATE", "ZLEVEL=1",
                           type == GDT_Float32 ? "PREDICTOR=3" : "PREDICTOR=2", "TILED=YES", nullptr};
  TDataset held(GDALCreate(driver, memory.Name.c_str(), grid.Width, grid.Height,
                           static_cast<int>(bands.size()), type, const_cast<char**>(options)));
  GDALDatasetH dataset = held.get();
  if (dataset == nullptr) Fail(path, "cannot make the GeoTIFF");

  double transform[6] = {grid.West, grid.Step, 0, grid.North, 0, -grid.Step};
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  const bool referenced =
      OSRImportFromEPSG(srs, 4326) == OGRERR_NONE && GDALSetSpatialRef(dataset, srs) == CE_None;
  OSRDestroySpatialReference(srs);
  if (!referenced || GDALSetGeoTransform(dataset, transform) != CE_None) Fail(path, "cannot georeference it");
  for (const auto& [key, value] : metadata) {
    if (GDALSetMetadataItem(dataset, key.c_str(), value.c_str(), nullptr) != CE_None)
      Fail(path, "cannot set its metadata item " + key);
  }
  for (size_t b = 0; b < bands.size(); ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, static_cast<int>(b) + 1);
    if (GDALSetRasterNoDataValue(band, no_data) != CE_None) Fail(path, "cannot set its no-data value");
    if (b < descriptions.size() && !descriptions[b].empty())
      GDALSetDescription(band, descriptions[b].c_str());
    if (GDALRasterIO(band, GF_Write, 0, 0, grid.Width, grid.Height, const_cast<T*>(bands[b]->data()),
                     grid.Width, grid.Height, BufferType(bands[b]->data()), 0, 0) != CE_None)
      Fail(path, "cannot write its cells");
  }
  held.reset();
  if (CPLGetLastErrorType() >= CE_Failure) Fail(path, "cannot finish the GeoTIFF");

  vsi_l_offset length = 0;
  GByte* bytes = VSIGetMemFileBuffer(memory.Name.c_str(), &length, FALSE);
  if (bytes == nullptr) Fail(path, "GDAL kept no bytes of it");
  try {
    platform::TAtomicFile file(
        path, keep_existing ? platform::TAtomicMode::amKeepExisting : platform::TAtomicMode::amReplace);
    file.Write(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
    file.Commit();
  } catch (const platform::EAtomicFileError& e) {
    throw image::EImageError(e.what());
  }
}

}  // namespace

void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<uint8_t>& cells,
                  uint8_t no_data, const TMetadata& metadata, bool keep_existing) {
  Write<uint8_t>(path, grid, {&cells}, {}, no_data, GDT_Byte, metadata, keep_existing);
}

void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<float>& cells,
                  float no_data, const TMetadata& metadata, bool keep_existing) {
  Write<float>(path, grid, {&cells}, {}, no_data, GDT_Float32, metadata, keep_existing);
}

void WriteGeoTiff(const std::string& path, const TGeoRaster& raster, bool keep_existing) {
  std::vector<const std::vector<float>*> bands;
  for (const std::vector<float>& band : raster.Bands) bands.push_back(&band);
  Write<float>(path, raster.Grid, bands, raster.Descriptions, raster.NoData,
               raster.Float ? GDT_Float32 : GDT_Byte, raster.Metadata, keep_existing);
}

TGeoRaster ReadGeoTiff(const std::string& path) {
  Register();
  const TQuietErrors quiet;
  CPLErrorReset();
  TDataset held(GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  GDALDatasetH dataset = held.get();
  if (dataset == nullptr) Fail(path, "cannot open it as a raster");
  TGeoRaster raster;
  double transform[6];
  if (GDALGetGeoTransform(dataset, transform) != CE_None) Fail(path, "it has no georeferencing");
  OGRSpatialReferenceH srs = GDALGetSpatialRef(dataset);
  const char* code = srs != nullptr ? OSRGetAuthorityCode(srs, nullptr) : nullptr;
  // A step that is not a finite positive number would make every later index meaningless.
  if (code == nullptr || std::string_view(code) != "4326" || transform[2] != 0 || transform[4] != 0 ||
      !(transform[1] > 0) || !std::isfinite(transform[1]) || transform[5] != -transform[1] ||
      !std::isfinite(transform[0]) || !std::isfinite(transform[3]))
    throw image::EImageError(path + ": not a north-up latitude/longitude grid of square cells");
  raster.Grid = {transform[0], transform[3], transform[1], GDALGetRasterXSize(dataset),
                 GDALGetRasterYSize(dataset)};
  const int count = GDALGetRasterCount(dataset);
  if (count < 1 || raster.Grid.Width < 1 || raster.Grid.Height < 1)
    throw image::EImageError(path + ": the raster has no cells");
  const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(dataset, 1));
  if (type != GDT_Byte && type != GDT_Float32)
    throw image::EImageError(path + ": its bands are neither 8-bit nor 32-bit float");
  raster.Float = type == GDT_Float32;
  if (char** items = GDALGetMetadata(dataset, nullptr); items != nullptr) {
    for (char** item = items; *item != nullptr; ++item) {
      const std::string_view text(*item);
      const size_t equals = text.find('=');
      if (equals != std::string_view::npos)
        raster.Metadata.emplace_back(std::string(text.substr(0, equals)),
                                     std::string(text.substr(equals + 1)));
    }
  }
  const size_t cells = static_cast<size_t>(raster.Grid.Width) * static_cast<size_t>(raster.Grid.Height);
  for (int b = 1; b <= count; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(dataset, b);
    if (GDALGetRasterDataType(band) != type) throw image::EImageError(path + ": its bands differ in kind");
    int has = 0;
    const double no_data = GDALGetRasterNoDataValue(band, &has);
    if (b == 1)
      raster.NoData = has ? no_data : (raster.Float ? std::numeric_limits<double>::quiet_NaN() : 0.0);
    raster.Descriptions.emplace_back(GDALGetDescription(band));
    std::vector<float>& out = raster.Bands.emplace_back(cells);
    if (GDALRasterIO(band, GF_Read, 0, 0, raster.Grid.Width, raster.Grid.Height, out.data(),
                     raster.Grid.Width, raster.Grid.Height, GDT_Float32, 0, 0) != CE_None)
      Fail(path, "cannot read its cells");
  }
  return raster;
}

std::string MetadataValue(const TMetadata& metadata, const std::string& key) {
  for (const auto& [k, v] : metadata)
    if (k == key) return v;
  return {};
}

}  // namespace pellmark::maps
