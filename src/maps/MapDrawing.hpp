#pragma once
// The map in the picture's own geometry: each line of the map data placed by the scan
// geometry and drawn one pixel wide into both image fields of a NOAA picture (columns 86 ..
// 994 and 1126 .. 2034 of its 2080 as received), clipped to the fields. A northbound picture
// is turned by 180° as the decoder turns it (row r becomes lines - 1 - r, column c becomes
// 2079 - c, so channel B then lies on the left), and the map turns with it. The graticule goes first, borders
// over it and coasts over both.
//
// The land mask in the same geometry is what the decoder matches its picture against and
// what the synthesiser paints.
#include <cstdint>
#include <functional>
#include <vector>

#include "maps/MapData.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::maps {

inline constexpr int kPictureWidth = 2080;
inline constexpr int kFieldAColumn = 86;
inline constexpr int kFieldBColumn = 1126;

enum class TMapLayer : uint8_t { Grid, Border, Coast };

// Every map the project draws: coastlines (and lake shores) yellow, national borders red, the
// graticule blue.
struct TMapColour {
  uint8_t Red, Green, Blue;
};
inline constexpr TMapColour kCoastColour{255, 255, 0};
inline constexpr TMapColour kBorderColour{255, 64, 64};
inline constexpr TMapColour kGridColour{0, 192, 255};
TMapColour LayerColour(TMapLayer layer);

// Where a picture's fields of words lie across its rows: the picture's width and the column
// of each field's word 0 (as received). An MSU-MR channel picture is one field of 1568.
struct TPictureLayout {
  int Width = kPictureWidth;
  std::vector<int> FieldColumns{kFieldAColumn, kFieldBColumn};
};

// column 0 .. 2079, row 0 .. lines - 1 of the displayed picture.
using TPlot = std::function<void(int column, int row, TMapLayer layer)>;

void DrawMap(const TMapData& data, const TAptGeometry& geometry, int lines, bool northbound,
             const TPlot& plot);
// The same into any picture whose rows are the geometry's lines: its words in the layout's
// fields, turned by 180° (row r becomes lines - 1 - r, column c width - 1 - c) when northbound.
void DrawMap(const TMapData& data, const TScanGeometry& geometry, const TPictureLayout& layout, int lines,
             bool northbound, const TPlot& plot);

// Whether each word looks at land: rows for lines first, first + step, ..., every
// `word_step`-th word from word word_step / 2. Row-major, 1 for land, 0 for sea, 255 where the
// look misses the Earth.
std::vector<uint8_t> LandRows(const TLandMask& land, const TScanGeometry& geometry, double first_line,
                              double line_step, int rows, int word_step);

}  // namespace pellmark::maps
