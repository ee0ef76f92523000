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
#include <optional>
#include <string_view>

#include "image/ImageError.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/SharedLibrary.hpp"

namespace pellmark::maps {

namespace {

// GDAL's calls, from the library opened on the first GeoTIFF read or written
// (SharedLibrary.hpp); each named as GDAL names it.
struct TGdal {
  decltype(&::CPLErrorReset) CPLErrorReset = nullptr;
  decltype(&::CPLGetLastErrorMsg) CPLGetLastErrorMsg = nullptr;
  decltype(&::CPLGetLastErrorType) CPLGetLastErrorType = nullptr;
  decltype(&::CPLPopErrorHandler) CPLPopErrorHandler = nullptr;
  decltype(&::CPLPushErrorHandler) CPLPushErrorHandler = nullptr;
  decltype(&::CPLQuietErrorHandler) CPLQuietErrorHandler = nullptr;
  decltype(&::GDALAllRegister) GDALAllRegister = nullptr;
  decltype(&::GDALClose) GDALClose = nullptr;
  decltype(&::GDALCreate) GDALCreate = nullptr;
  decltype(&::GDALGetDescription) GDALGetDescription = nullptr;
  decltype(&::GDALGetDriverByName) GDALGetDriverByName = nullptr;
  decltype(&::GDALGetGeoTransform) GDALGetGeoTransform = nullptr;
  decltype(&::GDALGetMetadata) GDALGetMetadata = nullptr;
  decltype(&::GDALGetRasterBand) GDALGetRasterBand = nullptr;
  decltype(&::GDALGetRasterCount) GDALGetRasterCount = nullptr;
  decltype(&::GDALGetRasterDataType) GDALGetRasterDataType = nullptr;
  decltype(&::GDALGetRasterNoDataValue) GDALGetRasterNoDataValue = nullptr;
  decltype(&::GDALGetRasterXSize) GDALGetRasterXSize = nullptr;
  decltype(&::GDALGetRasterYSize) GDALGetRasterYSize = nullptr;
  decltype(&::GDALGetSpatialRef) GDALGetSpatialRef = nullptr;
  decltype(&::GDALOpenEx) GDALOpenEx = nullptr;
  decltype(&::GDALRasterIO) GDALRasterIO = nullptr;
  decltype(&::GDALSetDescription) GDALSetDescription = nullptr;
  decltype(&::GDALSetGeoTransform) GDALSetGeoTransform = nullptr;
  decltype(&::GDALSetMetadataItem) GDALSetMetadataItem = nullptr;
  decltype(&::GDALSetRasterNoDataValue) GDALSetRasterNoDataValue = nullptr;
  decltype(&::GDALSetSpatialRef) GDALSetSpatialRef = nullptr;
  decltype(&::OSRDestroySpatialReference) OSRDestroySpatialReference = nullptr;
  decltype(&::OSRGetAuthorityCode) OSRGetAuthorityCode = nullptr;
  decltype(&::OSRImportFromEPSG) OSRImportFromEPSG = nullptr;
  decltype(&::OSRNewSpatialReference) OSRNewSpatialReference = nullptr;
  decltype(&::OSRSetAxisMappingStrategy) OSRSetAxisMappingStrategy = nullptr;
  decltype(&::VSIGetMemFileBuffer) VSIGetMemFileBuffer = nullptr;
  decltype(&::VSIUnlink) VSIUnlink = nullptr;
};

// Loaded and registered once for the process. A library that cannot be loaded is reported on
// every GeoTIFF asked for, naming it; once loaded, Gdal() never raises.
const TGdal& Gdal(const std::string& path = {}) {
  static std::mutex mutex;
  static std::optional<TGdal> gdal;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!gdal) {
    try {
      static const platform::TSharedLibrary library(PELLMARK_GDAL_SONAME);
      TGdal g;
      g.CPLErrorReset = library.Function<decltype(::CPLErrorReset)>("CPLErrorReset");
      g.CPLGetLastErrorMsg = library.Function<decltype(::CPLGetLastErrorMsg)>("CPLGetLastErrorMsg");
      g.CPLGetLastErrorType = library.Function<decltype(::CPLGetLastErrorType)>("CPLGetLastErrorType");
      g.CPLPopErrorHandler = library.Function<decltype(::CPLPopErrorHandler)>("CPLPopErrorHandler");
      g.CPLPushErrorHandler = library.Function<decltype(::CPLPushErrorHandler)>("CPLPushErrorHandler");
      g.CPLQuietErrorHandler = library.Function<decltype(::CPLQuietErrorHandler)>("CPLQuietErrorHandler");
      g.GDALAllRegister = library.Function<decltype(::GDALAllRegister)>("GDALAllRegister");
      g.GDALClose = library.Function<decltype(::GDALClose)>("GDALClose");
      g.GDALCreate = library.Function<decltype(::GDALCreate)>("GDALCreate");
      g.GDALGetDescription = library.Function<decltype(::GDALGetDescription)>("GDALGetDescription");
      g.GDALGetDriverByName = library.Function<decltype(::GDALGetDriverByName)>("GDALGetDriverByName");
      g.GDALGetGeoTransform = library.Function<decltype(::GDALGetGeoTransform)>("GDALGetGeoTransform");
      g.GDALGetMetadata = library.Function<decltype(::GDALGetMetadata)>("GDALGetMetadata");
      g.GDALGetRasterBand = library.Function<decltype(::GDALGetRasterBand)>("GDALGetRasterBand");
      g.GDALGetRasterCount = library.Function<decltype(::GDALGetRasterCount)>("GDALGetRasterCount");
      g.GDALGetRasterDataType = library.Function<decltype(::GDALGetRasterDataType)>("GDALGetRasterDataType");
      g.GDALGetRasterNoDataValue =
          library.Function<decltype(::GDALGetRasterNoDataValue)>("GDALGetRasterNoDataValue");
      g.GDALGetRasterXSize = library.Function<decltype(::GDALGetRasterXSize)>("GDALGetRasterXSize");
      g.GDALGetRasterYSize = library.Function<decltype(::GDALGetRasterYSize)>("GDALGetRasterYSize");
      g.GDALGetSpatialRef = library.Function<decltype(::GDALGetSpatialRef)>("GDALGetSpatialRef");
      g.GDALOpenEx = library.Function<decltype(::GDALOpenEx)>("GDALOpenEx");
      g.GDALRasterIO = library.Function<decltype(::GDALRasterIO)>("GDALRasterIO");
      g.GDALSetDescription = library.Function<decltype(::GDALSetDescription)>("GDALSetDescription");
      g.GDALSetGeoTransform = library.Function<decltype(::GDALSetGeoTransform)>("GDALSetGeoTransform");
      g.GDALSetMetadataItem = library.Function<decltype(::GDALSetMetadataItem)>("GDALSetMetadataItem");
      g.GDALSetRasterNoDataValue =
          library.Function<decltype(::GDALSetRasterNoDataValue)>("GDALSetRasterNoDataValue");
      g.GDALSetSpatialRef = library.Function<decltype(::GDALSetSpatialRef)>("GDALSetSpatialRef");
      g.OSRDestroySpatialReference =
          library.Function<decltype(::OSRDestroySpatialReference)>("OSRDestroySpatialReference");
      g.OSRGetAuthorityCode = library.Function<decltype(::OSRGetAuthorityCode)>("OSRGetAuthorityCode");
      g.OSRImportFromEPSG = library.Function<decltype(::OSRImportFromEPSG)>("OSRImportFromEPSG");
      g.OSRNewSpatialReference =
          library.Function<decltype(::OSRNewSpatialReference)>("OSRNewSpatialReference");
      g.OSRSetAxisMappingStrategy =
          library.Function<decltype(::OSRSetAxisMappingStrategy)>("OSRSetAxisMappingStrategy");
      g.VSIGetMemFileBuffer = library.Function<decltype(::VSIGetMemFileBuffer)>("VSIGetMemFileBuffer");
      g.VSIUnlink = library.Function<decltype(::VSIUnlink)>("VSIUnlink");
      g.GDALAllRegister();
      gdal = g;
    } catch (const platform::ESharedLibraryError& e) {
      throw image::EImageError(path + ": no GeoTIFF without GDAL: " + e.what());
    }
  }
  return *gdal;
}

void Fail(const std::string& path, const std::string& what) {
  const char* reason = Gdal().CPLGetLastErrorMsg();
  throw image::EImageError(path + ": " + what +
                           (reason != nullptr && *reason != 0 ? ": " + std::string(reason) : ""));
}

// A file in GDAL's memory file system, removed however the write ends.
struct TMemoryFile {
  std::string Name;
  ~TMemoryFile() { Gdal().VSIUnlink(Name.c_str()); }
};

std::string MemoryName() {
  static std::atomic<unsigned long> counter{0};
  return "/vsimem/pellmark-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tif";
}

GDALDataType BufferType(const uint8_t*) { return GDT_Byte; }
GDALDataType BufferType(const float*) { return GDT_Float32; }

// GDAL's reason goes into the error raised, not onto the user's terminal as well.
struct TQuietErrors {
  TQuietErrors() { Gdal().CPLPushErrorHandler(Gdal().CPLQuietErrorHandler); }
  ~TQuietErrors() { Gdal().CPLPopErrorHandler(); }
  TQuietErrors(const TQuietErrors&) = delete;
  TQuietErrors& operator=(const TQuietErrors&) = delete;
};

struct TCloseDataset {
  void operator()(void* d) const { Gdal().GDALClose(d); }
};
using TDataset = std::unique_ptr<void, TCloseDataset>;

// Every band's cells are in memory of type T; the file's bands are of `type`, GDAL converting.
template <typename T>
void Write(const std::string& path, const TLatLonGrid& grid, const std::vector<const std::vector<T>*>& bands,
           const std::vector<std::string>& descriptions, double no_data, GDALDataType type,
           const TMetadata& metadata, bool keep_existing, bool rgb = false) {
  const size_t cells =
      static_cast<size_t>(std::max(grid.Width, 0)) * static_cast<size_t>(std::max(grid.Height, 0));
  if (grid.Width <= 0 || grid.Height <= 0 || bands.empty() ||
      std::any_of(bands.begin(), bands.end(),
                  [cells](const std::vector<T>* b) { return b->size() != cells; }))
    throw image::EImageError(path + ": the cells do not fill the grid");
  Gdal(path);
  GDALDriverH driver = Gdal().GDALGetDriverByName("GTiff");
  if (driver == nullptr) Fail(path, "GDAL has no GeoTIFF driver");

  TMemoryFile memory{MemoryName()};
  Gdal().CPLErrorReset();
  // Deflate at its fastest level with the horizontal predictor: the pictures' neighbours are
  // alike along a row, and a pass's files are written on every decode.
  const char* options[] = {"COMPRESS=DEFLATE",
                           "ZLEVEL=1",
                           type == GDT_Float32 ? "PREDICTOR=3" : "PREDICTOR=2",
                           "TILED=YES",
                           rgb ? "PHOTOMETRIC=RGB" : nullptr,
                           nullptr};
  TDataset held(Gdal().GDALCreate(driver, memory.Name.c_str(), grid.Width, grid.Height,
                                  static_cast<int>(bands.size()), type, const_cast<char**>(options)));
  GDALDatasetH dataset = held.get();
  if (dataset == nullptr) Fail(path, "cannot make the GeoTIFF");

  double transform[6] = {grid.West, grid.Step, 0, grid.North, 0, -grid.Step};
  OGRSpatialReferenceH srs = Gdal().OSRNewSpatialReference(nullptr);
  Gdal().OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
  const bool referenced =
      Gdal().OSRImportFromEPSG(srs, 4326) == OGRERR_NONE && Gdal().GDALSetSpatialRef(dataset, srs) == CE_None;
  Gdal().OSRDestroySpatialReference(srs);
  if (!referenced || Gdal().GDALSetGeoTransform(dataset, transform) != CE_None)
    Fail(path, "cannot georeference it");
  for (const auto& [key, value] : metadata) {
    if (Gdal().GDALSetMetadataItem(dataset, key.c_str(), value.c_str(), nullptr) != CE_None)
      Fail(path, "cannot set its metadata item " + key);
  }
  for (size_t b = 0; b < bands.size(); ++b) {
    GDALRasterBandH band = Gdal().GDALGetRasterBand(dataset, static_cast<int>(b) + 1);
    if (Gdal().GDALSetRasterNoDataValue(band, no_data) != CE_None) Fail(path, "cannot set its no-data value");
    if (b < descriptions.size() && !descriptions[b].empty())
      Gdal().GDALSetDescription(band, descriptions[b].c_str());
    if (Gdal().GDALRasterIO(band, GF_Write, 0, 0, grid.Width, grid.Height, const_cast<T*>(bands[b]->data()),
                            grid.Width, grid.Height, BufferType(bands[b]->data()), 0, 0) != CE_None)
      Fail(path, "cannot write its cells");
  }
  held.reset();
  if (Gdal().CPLGetLastErrorType() >= CE_Failure) Fail(path, "cannot finish the GeoTIFF");

  vsi_l_offset length = 0;
  GByte* bytes = Gdal().VSIGetMemFileBuffer(memory.Name.c_str(), &length, FALSE);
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

TDataset Open(const std::string& path) {
  Gdal().CPLErrorReset();
  TDataset held(
      Gdal().GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  if (held == nullptr) Fail(path, "cannot open it as a raster");
  return held;
}

TMetadata Items(GDALDatasetH dataset) {
  TMetadata metadata;
  if (char** items = Gdal().GDALGetMetadata(dataset, nullptr); items != nullptr) {
    for (char** item = items; *item != nullptr; ++item) {
      const std::string_view text(*item);
      const size_t equals = text.find('=');
      if (equals != std::string_view::npos)
        metadata.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
  }
  return metadata;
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

void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<TRgbCell>& cells,
                  uint8_t no_data, const TMetadata& metadata, bool keep_existing) {
  std::vector<uint8_t> bands[3];
  for (size_t b = 0; b < 3; ++b) {
    bands[b].resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) bands[b][i] = cells[i][b];
  }
  Write<uint8_t>(path, grid, {&bands[0], &bands[1], &bands[2]}, {}, no_data, GDT_Byte, metadata,
                 keep_existing, true);
}

void WriteGeoTiff(const std::string& path, const TGeoRaster& raster, bool keep_existing) {
  std::vector<const std::vector<float>*> bands;
  for (const std::vector<float>& band : raster.Bands) bands.push_back(&band);
  const GDALDataType type = raster.Kind == TCellKind::ckFloat32  ? GDT_Float32
                            : raster.Kind == TCellKind::ckUInt16 ? GDT_UInt16
                                                                 : GDT_Byte;
  Write<float>(path, raster.Grid, bands, raster.Descriptions, raster.NoData, type, raster.Metadata,
               keep_existing);
}

TGeoRaster ReadGeoTiff(const std::string& path) {
  Gdal(path);
  const TQuietErrors quiet;
  TDataset held = Open(path);
  GDALDatasetH dataset = held.get();
  TGeoRaster raster;
  double transform[6];
  if (Gdal().GDALGetGeoTransform(dataset, transform) != CE_None) Fail(path, "it has no georeferencing");
  OGRSpatialReferenceH srs = Gdal().GDALGetSpatialRef(dataset);
  const char* code = srs != nullptr ? Gdal().OSRGetAuthorityCode(srs, nullptr) : nullptr;
  // A step that is not a finite positive number would make every later index meaningless.
  if (code == nullptr || std::string_view(code) != "4326" || transform[2] != 0 || transform[4] != 0 ||
      !(transform[1] > 0) || !std::isfinite(transform[1]) || transform[5] != -transform[1] ||
      !std::isfinite(transform[0]) || !std::isfinite(transform[3]))
    throw image::EImageError(path + ": not a north-up latitude/longitude grid of square cells");
  raster.Grid = {transform[0], transform[3], transform[1], Gdal().GDALGetRasterXSize(dataset),
                 Gdal().GDALGetRasterYSize(dataset)};
  const int count = Gdal().GDALGetRasterCount(dataset);
  if (count < 1 || raster.Grid.Width < 1 || raster.Grid.Height < 1)
    throw image::EImageError(path + ": the raster has no cells");
  const GDALDataType type = Gdal().GDALGetRasterDataType(Gdal().GDALGetRasterBand(dataset, 1));
  if (type != GDT_Byte && type != GDT_UInt16 && type != GDT_Float32)
    throw image::EImageError(path + ": its bands are neither 8 nor 16-bit nor 32-bit float");
  raster.Kind = type == GDT_Float32  ? TCellKind::ckFloat32
                : type == GDT_UInt16 ? TCellKind::ckUInt16
                                     : TCellKind::ckByte;
  raster.Metadata = Items(dataset);
  const size_t cells = static_cast<size_t>(raster.Grid.Width) * static_cast<size_t>(raster.Grid.Height);
  for (int b = 1; b <= count; ++b) {
    GDALRasterBandH band = Gdal().GDALGetRasterBand(dataset, b);
    if (Gdal().GDALGetRasterDataType(band) != type)
      throw image::EImageError(path + ": its bands differ in kind");
    int has = 0;
    const double no_data = Gdal().GDALGetRasterNoDataValue(band, &has);
    if (b == 1)
      raster.NoData =
          has ? no_data
              : (raster.Kind == TCellKind::ckFloat32 ? std::numeric_limits<double>::quiet_NaN() : 0.0);
    raster.Descriptions.emplace_back(Gdal().GDALGetDescription(band));
    std::vector<float>& out = raster.Bands.emplace_back(cells);
    if (Gdal().GDALRasterIO(band, GF_Read, 0, 0, raster.Grid.Width, raster.Grid.Height, out.data(),
                            raster.Grid.Width, raster.Grid.Height, GDT_Float32, 0, 0) != CE_None)
      Fail(path, "cannot read its cells");
  }
  return raster;
}

TMetadata ReadGeoTiffMetadata(const std::string& path) {
  Gdal(path);
  const TQuietErrors quiet;
  return Items(Open(path).get());
}

std::string MetadataValue(const TMetadata& metadata, const std::string& key) {
  for (const auto& [k, v] : metadata)
    if (k == key) return v;
  return {};
}

}  // namespace pellmark::maps
