#pragma once
// Every GeoTIFF the project writes: one band on a latitude/longitude grid (Projection.hpp),
// through GDAL, georeferenced in EPSG:4326 (WGS 84, longitude then latitude, the geotransform's
// origin the grid's north-west corner), with the band's no-data value and the pass's facts as
// GDAL metadata items, so a GIS opens it in place. 8-bit bands hold grey pictures, 32-bit
// float bands physical values (temperatures in kelvin).
//
// GDAL makes the file in its memory file system and the bytes go out through the project's
// atomic writer, so the file appears under its name only when complete. Raises
// image::EImageError naming the path on any library or I/O error, or, with keep_existing, when
// a file of the name is there (which is left as it is).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maps/Projection.hpp"

namespace pellmark::maps {

using TMetadata = std::vector<std::pair<std::string, std::string>>;

void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<uint8_t>& cells,
                  uint8_t no_data, const TMetadata& metadata, bool keep_existing = false);
void WriteGeoTiff(const std::string& path, const TLatLonGrid& grid, const std::vector<float>& cells,
                  float no_data, const TMetadata& metadata, bool keep_existing = false);

}  // namespace pellmark::maps
