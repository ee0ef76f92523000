#pragma once
// A NOAA pass's footprint: the outline of the ground its scan lines saw, for drawing the pass on
// a map of many passes. The outline runs along one edge of the swath (word 0) from the first
// line to the last and back along the other (the field's last word), a point every `line_step`
// lines and at the last line; across the last line and the first it follows the scan line.
//
// Longitudes are kept continuous along the outline (a pass over the antimeridian goes on past
// 180° rather than jumping back by 360°), with the first point in [-180, 180), so a map that
// draws the outline as a polygon draws the swath and not a band around the world.
#include <vector>

#include "maps/Gshhg.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::maps {

std::vector<TLonLat> SwathOutline(const TAptGeometry& geometry, double line_step);

}  // namespace pellmark::maps
