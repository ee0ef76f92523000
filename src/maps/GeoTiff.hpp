#pragma once
// Every GeoTIFF the project writes and reads: bands on a latitude/longitude grid
// (Projection.hpp), through GDAL, georeferenced in EPSG:4326 (WGS 84, longitude then latitude,
// the geotransform's origin the grid's north-west corner), with the bands' no-data value and
// the pass's facts as GDAL metadata items, so a GIS opens it in place. 8-bit bands hold grey
// pictures, 32-bit float bands physical values (temperatures in kelvin); colour pictures are
// three 8-bit bands read as RGB, each with the same no-data value, so a cell is unseen when all
// three hold it.
//
// GDAL makes the file in its memory file system and the bytes go out through the project's
// atomic writer, so the file appears under its name only when complete. Raises
// image::EImageError naming the path on any library or I/O error, or, with keep_existing, when
// a file of the name is there (which is left as it is).
//
// Reading takes back any such file (and any GDAL raster in EPSG:4326 without rotation) with
// its bands as float, which holds 8 and 16-bit values exactly, so one composer serves every
// kind.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maps/Projection.hpp"

namespace pellmark::maps {

using TMetadata = std::vector<std::pair<std::string, std::string>>;
using TRgbCell = std::array<uint8_t, 3>;

void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<uint8_t>& cells,
                  uint8_t no_data, const TMetadata& metadata, bool keep_existing = false);
void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<float>& cells,
                  float no_data, const TMetadata& metadata, bool keep_existing = false);
void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<TRgbCell>& cells,
                  uint8_t no_data, const TMetadata& metadata, bool keep_existing = false);

enum class TCellKind { ckByte, ckUInt16, ckFloat32 };

// A raster of one or more bands of one kind, each Width * Height cells row by row (held as
// float whatever the kind: 8 and 16-bit values exactly).
struct TGeoRaster {
  TLatLonGrid Grid;
  TCellKind Kind = TCellKind::ckByte;
  double NoData = 0;  // may be NaN for float bands
  std::vector<std::vector<float>> Bands;
  std::vector<std::string> Descriptions;  // per band; may be empty
  TMetadata Metadata;
  bool IsNoData(float cell) const {
    return NoData != NoData ? cell != cell : static_cast<double>(cell) == NoData;
  }
};

void WriteGeoTiff(const std::string& path, const TGeoRaster& raster, bool keep_existing = false);
// Raises image::EImageError naming the path when it cannot be read or is not a north-up
// latitude/longitude raster of square cells.
TGeoRaster ReadGeoTiff(const std::string& path);
// Its metadata items alone, without reading a cell.
TMetadata ReadGeoTiffMetadata(const std::string& path);
// The value of a metadata item, empty when absent.
std::string MetadataValue(const TMetadata& metadata, const std::string& key);

}  // namespace pellmark::maps
