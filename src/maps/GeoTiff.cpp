#include "maps/GeoTiff.hpp"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <atomic>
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

template <typename T>
void Write(const std::string& path, const TLatLonGrid& grid, const std::vector<T>& cells, double no_data,
           GDALDataType type, const TMetadata& metadata, bool keep_existing) {
  if (grid.Width <= 0 || grid.Height <= 0 ||
      cells.size() != static_cast<size_t>(grid.Width) * static_cast<size_t>(grid.Height))
    throw image::EImageError(path + ": the cells do not fill the grid");
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  GDALDriverH driver = GDALGetDriverByName("GTiff");
  if (driver == nullptr) Fail(path, "GDAL has no GeoTIFF driver");

  TMemoryFile memory{MemoryName()};
  CPLErrorReset();
  // Deflate at its fastest level with the horizontal predictor: the pictures' neighbours are
  // alike along a row, and a pass's files are written on every decode.
  const char* options[] = {"COMPRESS=DEFLATE", "ZLEVEL=1",
                           type == GDT_Float32 ? "PREDICTOR=3" : "PREDICTOR=2", "TILED=YES", nullptr};
  GDALDatasetH dataset =
      GDALCreate(driver, memory.Name.c_str(), grid.Width, grid.Height, 1, type, const_cast<char**>(options));
  if (dataset == nullptr) Fail(path, "cannot make the GeoTIFF");
  const auto close = [](GDALDatasetH d) { GDALClose(d); };
  std::unique_ptr<void, decltype(close)> held(dataset, close);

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
  GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
  if (GDALSetRasterNoDataValue(band, no_data) != CE_None) Fail(path, "cannot set its no-data value");
  if (GDALRasterIO(band, GF_Write, 0, 0, grid.Width, grid.Height, const_cast<T*>(cells.data()), grid.Width,
                   grid.Height, type, 0, 0) != CE_None)
    Fail(path, "cannot write its cells");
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
  Write(path, grid, cells, no_data, GDT_Byte, metadata, keep_existing);
}

void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<float>& cells,
                  float no_data, const TMetadata& metadata, bool keep_existing) {
  Write(path, grid, cells, no_data, GDT_Float32, metadata, keep_existing);
}

}  // namespace pellmark::maps
