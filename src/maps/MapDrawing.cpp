#include "maps/MapDrawing.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pellmark::maps {

namespace {

// A step longer than this between two points of a line is a jump (a line leaving the
// picture's sight and coming back elsewhere), not something to draw.
constexpr double kLongestStep = 150.0;

struct TTarget {
  const TPictureLayout& Layout;
  int Words, Lines;
  bool Northbound;
};

void DrawSegment(const TPixel& a, const TPixel& b, const TTarget& to, TMapLayer layer, const TPlot& plot) {
  const double dl = b.Line - a.Line, dw = b.Word - a.Word;
  const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dl), std::fabs(dw)))));
  for (int s = 0; s <= steps; ++s) {
    const double f = static_cast<double>(s) / steps;
    const auto line = static_cast<int>(std::lround(a.Line + dl * f));
    const auto word = static_cast<int>(std::lround(a.Word + dw * f));
    if (line < 0 || line >= to.Lines || word < 0 || word >= to.Words) continue;
    const int row = to.Northbound ? to.Lines - 1 - line : line;
    for (const int field : to.Layout.FieldColumns) {
      const int column = field + word;
      plot(to.Northbound ? to.Layout.Width - 1 - column : column, row, layer);
    }
  }
}

void DrawLines(const std::vector<TPolyline>& lines, const TScanGeometry& geometry, const TTarget& to,
               TMapLayer layer, const TPlot& plot) {
  for (const TPolyline& line : lines) {
    std::optional<TPixel> last;
    for (const TLonLat& p : line.Points) {
      const std::optional<TPixel> here = geometry.Inverse(p.Lat, p.Lon);
      if (here && last && std::fabs(here->Line - last->Line) < kLongestStep &&
          std::fabs(here->Word - last->Word) < kLongestStep)
        DrawSegment(*last, *here, to, layer, plot);
      last = here;
    }
  }
}

}  // namespace

TMapColour LayerColour(TMapLayer layer) {
  switch (layer) {
    case TMapLayer::Grid:
      return kGridColour;
    case TMapLayer::Border:
      return kBorderColour;
    case TMapLayer::Coast:
      break;
  }
  return kCoastColour;
}

void DrawMap(const TMapData& data, const TAptGeometry& geometry, int lines, bool northbound,
             const TPlot& plot) {
  DrawMap(data, geometry, TPictureLayout{}, lines, northbound, plot);
}

void DrawMap(const TMapData& data, const TScanGeometry& geometry, const TPictureLayout& layout, int lines,
             bool northbound, const TPlot& plot) {
  const TTarget to{layout, geometry.Words(), lines, northbound};
  DrawLines(data.Grid, geometry, to, TMapLayer::Grid, plot);
  DrawLines(data.Borders, geometry, to, TMapLayer::Border, plot);
  DrawLines(data.Coast, geometry, to, TMapLayer::Coast, plot);
}

std::vector<uint8_t> LandRows(const TLandMask& land, const TScanGeometry& geometry, double first_line,
                              double line_step, int rows, int word_step) {
  const int words = (geometry.Words() - word_step / 2 + word_step - 1) / word_step;
  std::vector<uint8_t> out(static_cast<size_t>(rows) * static_cast<size_t>(words));
  for (int r = 0; r < rows; ++r) {
    const std::vector<std::optional<TLonLat>> row =
        geometry.ForwardRow(first_line + r * line_step, word_step / 2, word_step, words);
    for (int w = 0; w < words; ++w) {
      const std::optional<TLonLat>& ground = row[static_cast<size_t>(w)];
      out[static_cast<size_t>(r) * static_cast<size_t>(words) + static_cast<size_t>(w)] =
          ground ? (land.IsLand(ground->Lat, ground->Lon) ? 1 : 0) : 255;
    }
  }
  return out;
}

}  // namespace pellmark::maps
