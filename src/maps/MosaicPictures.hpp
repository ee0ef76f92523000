#pragma once
// A mosaic (or any raster on a latitude/longitude grid) as a PNG to look at, and the map of
// its grid as an overlay to lay on it, both the grid's size, north up, written through the
// project's PNG writer under a temporary name and named when complete (an existing file of
// the name replaced).
//
// One 8-bit band is grey as it is (0, no-data, black); three 8-bit bands are RGB (no-data
// black). A float or 16-bit band is spread to grey 32 .. 255 over its values from the 1st to the 99th
// percentile, so a few wild cells do not flatten the rest; a band in kelvin is drawn cold
// bright, as an infrared picture shows cloud. Any other raster is drawn from its first band.
//
// The overlay holds coastlines, borders and the graticule (MapDrawing.hpp's colours), one
// pixel wide and opaque, transparent elsewhere; longitudes are continued to the grid's.
// Both raise image::EImageError naming the path.
#include <string>

#include "maps/GeoTiff.hpp"
#include "maps/MapData.hpp"

namespace pellmark::maps {

void WriteRasterPng(const std::string& path, const TGeoRaster& raster);
void WriteMapOverlayPng(const std::string& path, const TLatLonGrid& grid, const TMapData& data);

}  // namespace pellmark::maps
