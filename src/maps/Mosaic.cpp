#include "maps/Mosaic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace pellmark::maps {

namespace {

// Behind every cell away from a pass's ends: more than any scan angle.
constexpr float kFadeRank = 180.0f;
// Grid edges computed from sums of steps: this much past a whole cell is the sums' error.
constexpr double kSlack = 1e-6;

size_t Cells(const TLatLonGrid& grid) {
  return static_cast<size_t>(grid.Width) * static_cast<size_t>(grid.Height);
}

bool SameGrid(const TLatLonGrid& a, const TLatLonGrid& b) {
  const double tolerance = 1e-9 * std::max(1.0, std::fabs(a.Step));
  return a.Width == b.Width && a.Height == b.Height && std::fabs(a.West - b.West) <= tolerance &&
         std::fabs(a.North - b.North) <= tolerance && std::fabs(a.Step - b.Step) <= tolerance;
}

std::vector<float> Ranks(const TGeoRaster& scan) {
  const std::vector<float>& words = scan.Bands[0];
  const std::vector<float>& lines = scan.Bands[1];
  const auto seen = [&](size_t i) { return !scan.IsNoData(words[i]) && !scan.IsNoData(lines[i]); };
  float first = std::numeric_limits<float>::infinity(), last = -first;
  for (size_t i = 0; i < words.size(); ++i) {
    if (!seen(i)) continue;
    first = std::min(first, lines[i]);
    last = std::max(last, lines[i]);
  }
  const auto fade = static_cast<float>(kFadeSeconds * kLinesPerSecond);
  std::vector<float> rank(words.size(), std::numeric_limits<float>::quiet_NaN());
  for (size_t i = 0; i < words.size(); ++i) {
    if (!seen(i)) continue;
    const bool fading = lines[i] - first < fade || last - lines[i] < fade;
    rank[i] = static_cast<float>(std::fabs(ScanAngle(words[i]))) + (fading ? kFadeRank : 0.0f);
  }
  return rank;
}

}  // namespace

TGeoRaster ScanRaster(const TSwathProjection& projection) {
  TGeoRaster scan;
  scan.Grid = projection.Grid();
  scan.Kind = TCellKind::ckUInt16;
  scan.NoData = kUnseen;
  scan.Descriptions = {"word of the field (0 .. 908, 454 at nadir)", "line after the first (2 a second)"};
  const std::vector<int32_t>& sources = projection.Sources();
  scan.Bands.assign(2, std::vector<float>(sources.size(), kUnseen));
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i] == TSwathProjection::kNoSource) continue;
    scan.Bands[0][i] = static_cast<float>(sources[i] % kFieldWords);
    scan.Bands[1][i] =
        static_cast<float>(std::min(sources[i] / kFieldWords, static_cast<int32_t>(kUnseen) - 1));
  }
  return scan;
}

TMosaic::TMosaic(const std::vector<TGeoRaster>& scans) {
  if (scans.empty()) throw std::invalid_argument("mosaic: no passes");
  const auto centre = [](const TLatLonGrid& g) { return g.West + g.Width * g.Step / 2; };
  const double reference = centre(scans.front().Grid);
  double west = std::numeric_limits<double>::infinity(), east = -west, north = -west, south = west;
  double step = west;
  for (const TGeoRaster& scan : scans) {
    const TLatLonGrid& g = scan.Grid;
    if (scan.Kind == TCellKind::ckByte || scan.Bands.size() < 2 || !(g.Step > 0) || g.Width < 1 ||
        g.Height < 1 || scan.Bands[0].size() != Cells(g) || scan.Bands[1].size() != Cells(g))
      throw std::invalid_argument("mosaic: a pass's scan raster is not two bands of word and line");
    TPass& pass = passes_.emplace_back();
    pass.Grid = g;
    pass.Shift = 360.0 * std::nearbyint((centre(g) - reference) / 360.0);
    pass.Rank = Ranks(scan);
    step = std::min(step, g.Step);
    west = std::min(west, g.West - pass.Shift);
    east = std::max(east, g.West - pass.Shift + g.Width * g.Step);
    north = std::max(north, g.North);
    south = std::min(south, g.North - g.Height * g.Step);
  }
  grid_.Step = step;
  grid_.West = std::floor(west / step + kSlack) * step;
  grid_.North = std::ceil(north / step - kSlack) * step;
  grid_.Width = std::max(1, static_cast<int>(std::ceil((east - grid_.West) / step - kSlack)));
  grid_.Height = std::max(1, static_cast<int>(std::ceil((grid_.North - south) / step - kSlack)));
}

void TMosaic::Add(size_t index, const TGeoRaster& product) {
  if (index >= passes_.size()) throw std::invalid_argument("mosaic: no such pass");
  const TPass& pass = passes_[index];
  const size_t pass_cells = Cells(pass.Grid);
  if (!SameGrid(product.Grid, pass.Grid) || product.Bands.empty() ||
      std::any_of(product.Bands.begin(), product.Bands.end(),
                  [pass_cells](const std::vector<float>& b) { return b.size() != pass_cells; }))
    throw std::invalid_argument("mosaic: a product does not lie on its pass's grid");
  const size_t cells = Cells(grid_);
  if (product_.Bands.empty()) {
    product_ = TGeoRaster{};
    product_.Grid = grid_;
    product_.Kind = product.Kind;
    product_.NoData = product.NoData;
    product_.Descriptions = product.Descriptions;
    for (const auto& item : product.Metadata)
      if (item.first != "SATELLITE" && item.first != "START" && item.first != "ELEMENT_SET_EPOCH")
        product_.Metadata.push_back(item);
    product_.Bands.assign(product.Bands.size(),
                          std::vector<float>(cells, static_cast<float>(product.NoData)));
    best_.assign(cells, std::numeric_limits<float>::infinity());
    contributed_.clear();
  } else if (product.Bands.size() != product_.Bands.size() || product.Kind != product_.Kind) {
    throw std::invalid_argument("mosaic: the passes' products differ in bands or kind");
  }
  if (std::find(contributed_.begin(), contributed_.end(), static_cast<int>(index)) == contributed_.end())
    contributed_.push_back(static_cast<int>(index));

  // The grids are both north-up, so a mosaic column always falls in the same pass column and
  // a row in the same pass row.
  const TLatLonGrid& g = pass.Grid;
  // Columns increase with longitude, so the pass's columns are one run [from, to).
  std::vector<int> columns(static_cast<size_t>(grid_.Width), -1);
  int from = grid_.Width, to = 0;
  for (int c = 0; c < grid_.Width; ++c) {
    const double x = std::floor((grid_.CellLon(c) + pass.Shift - g.West) / g.Step);
    if (x < 0 || x >= g.Width) continue;
    columns[static_cast<size_t>(c)] = static_cast<int>(x);
    from = std::min(from, c);
    to = c + 1;
  }
  const std::vector<float>& first_band = product.Bands[0];
  const size_t bands = product.Bands.size();
  for (int r = 0; r < grid_.Height; ++r) {
    const double y = std::floor((g.North - grid_.CellLat(r)) / g.Step);
    if (y < 0 || y >= g.Height) continue;
    const size_t pass_row = static_cast<size_t>(y) * static_cast<size_t>(g.Width);
    const size_t row = static_cast<size_t>(r) * static_cast<size_t>(grid_.Width);
    for (int c = from; c < to; ++c) {
      const int x = columns[static_cast<size_t>(c)];
      if (x < 0) continue;
      const size_t source = pass_row + static_cast<size_t>(x);
      const float rank = pass.Rank[source];
      // NaN ranks (unseen) fail the comparison.
      if (!(rank < best_[row + static_cast<size_t>(c)]) || product.IsNoData(first_band[source])) continue;
      best_[row + static_cast<size_t>(c)] = rank;
      for (size_t b = 0; b < bands; ++b)
        product_.Bands[b][row + static_cast<size_t>(c)] = product.Bands[b][source];
    }
  }
}

TGeoRaster TMosaic::Take() {
  TGeoRaster out = std::move(product_);
  out.Metadata.emplace_back("PASSES", std::to_string(contributed_.size()));
  product_ = TGeoRaster{};
  best_.clear();
  contributed_.clear();
  return out;
}

}  // namespace pellmark::maps
