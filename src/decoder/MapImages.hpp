#pragma once
// The decoder's map of a picture, written beside it:
//   NAME-map.png          the picture in colour with the map drawn in
//   NAME-map-overlay.png  the map alone, RGBA, transparent wherever nothing is drawn
// Coastlines (and lake shores) are yellow #FFFF00, national borders red #FF4040, the 10°
// graticule blue #00C0FF, all opaque and one pixel wide, in every image field. Each file is
// written under a temporary name and renamed when complete.
#include <functional>
#include <string>
#include <vector>

#include "decoder/LinePicture.hpp"
#include "decoder/MapRequest.hpp"
#include "decoder/RowSource.hpp"
#include "maps/MapData.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::decoder {

using maps::kBorderColour;
using maps::kCoastColour;
using maps::kGridColour;
using maps::TMapColour;

// "dest/name.png" gives "dest/name-map.png" and "dest/name-map-overlay.png".
std::string MapImageName(const std::string& output);
std::string MapOverlayName(const std::string& output);

// picture: the grey rows of the written picture (2080 wide, `lines` rows, turned when
// northbound). Throws EDecodeError when a file cannot be written.
void WriteMapImages(const std::string& output, const maps::TMapData& data, const maps::TAptGeometry& geometry,
                    uint32_t lines, bool northbound, const TRowSource& picture, bool keep_existing = false);
// The same for any scanner's picture laid out as `layout` says; `rgb_picture` fills its rows in
// colour (3 bytes a pixel, the layout's width).
void WriteMapImages(const std::string& output, const maps::TMapData& data,
                    const maps::TScanGeometry& geometry, const maps::TPictureLayout& layout, uint32_t lines,
                    bool northbound, const image::TRows& rgb_picture, bool keep_existing = false);

// Places the decoded picture (its first line `first_line_seconds` after the recording's start)
// and writes the two map images. Returns what the user should read about the placement;
// adds a warning when the match was weak and the fallback start was used.
//
// A recording's name says the minute it began; a recorder's clock may put that a few seconds
// either side. A match not to be trusted gives way to the fallback start only when that lies
// within this window: a file time days away (a copied or touched file) is no clock, and then
// the best match within the window, however modest, places the map, or with nothing to match
// the name's minute itself.
inline constexpr double kNameSlackSeconds = 5.0;

struct TMapResult {
  std::string Placement;
  double Start = 0;               // Unix seconds of the first line
  std::vector<std::string> Kept;  // map files that were there, kept as they are
};
TMapResult PlaceAndWriteMap(const std::string& output, const TMapRequest& request,
                            const TLinePicture& picture, double first_line_seconds, bool northbound,
                            const TRowSource& rows, std::vector<std::string>& warnings);

}  // namespace pellmark::decoder
