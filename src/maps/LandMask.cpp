/*
 * Answers whether a place is land from a table built once out of the shorelines. The constructor
 * cuts each bin that has shorelines into rows and stores, for each row, the state at its west side
 * and the sorted x positions where shorelines cross its centre line. IsLand finds bin and row and
 * flips the starting state once for each crossing passed. InconsistentRows compares the same walk
 * with the state worked out separately on the east side.
 */
#include "maps/LandMask.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace pellmark::maps {

namespace {

constexpr double kUnits = 65535.0;
// Just inside the west and east sides: the shorelines end exactly on the sides, and a line
// half a unit in crosses each of them once, where it leaves the side.
constexpr double kWestLine = 0.5;
constexpr double kEastLine = kUnits - 0.5;

struct TUnitPoint {
  double X, Y;
};

// Where the edges of the shorelines cross the vertical line x = line, as y values, sorted.
std::vector<double> VerticalCrossings(const std::vector<std::vector<TUnitPoint>>& lines, double line) {
  std::vector<double> ys;
  for (const auto& points : lines) {
    for (size_t k = 1; k < points.size(); ++k) {
      const TUnitPoint& p = points[k - 1];
      const TUnitPoint& q = points[k];
      // A vertex lying on the line counts as east of it, so a line passing through a vertex is
      // counted once. Edges parallel to the line are skipped, which keeps the division below from
      // dividing by zero.
      if ((p.X < line) == (q.X < line)) continue;
      ys.push_back(p.Y + (q.Y - p.Y) * (line - p.X) / (q.X - p.X));
    }
  }
  std::sort(ys.begin(), ys.end());
  return ys;
}

// Land levels are odd (1 land, 3 island), water levels even (0, 2, 4), so crossing one shoreline
// switches the answer.
bool Odd(int level) { return (level & 1) != 0; }

}  // namespace

TLandMask::TLandMask(const TShore& shore, int rows_per_bin)
    : degrees_(shore.BinDegrees), across_(shore.BinsAcross), down_(shore.BinsDown), rows_(rows_per_bin) {
  if (rows_per_bin < 1 || rows_per_bin > 6000) throw std::invalid_argument("land mask: 1 to 6000 rows a bin");
  // IsLand clamps its column and band to the last bin and indexes without further tests, so at
  // least one bin must exist.
  if (shore.Bins.size() != static_cast<size_t>(across_) * static_cast<size_t>(down_) || shore.Bins.empty())
    throw std::invalid_argument("land mask: the shoreline has no bins");
  bins_.resize(shore.Bins.size());
  const double row_units = kUnits / rows_;
  std::vector<std::vector<TUnitPoint>> lines;
  std::vector<std::pair<int, float>> found;
  for (size_t b = 0; b < shore.Bins.size(); ++b) {
    const TShoreBin& bin = shore.Bins[b];
    TBin& entry = bins_[b];
    // With no shoreline inside, one corner decides the whole bin and no rows are stored.
    if (bin.Segments.empty()) {
      entry.UniformLand = Odd(bin.CornerLevel[static_cast<size_t>(TCorner::SouthWest)]);
      continue;
    }
    entry.Uniform = false;
    entry.FirstRow = static_cast<uint32_t>(table_.size());

    lines.clear();
    const double scale = kUnits / degrees_;
    for (const TPolyline& segment : bin.Segments) {
      std::vector<TUnitPoint>& points = lines.emplace_back();
      points.reserve(segment.Points.size());
      for (const TLonLat& p : segment.Points)
        points.push_back({(p.Lon - bin.West) * scale, (p.Lat - bin.South) * scale});
    }

    found.clear();
    for (const auto& points : lines) {
      for (size_t k = 1; k < points.size(); ++k) {
        const TUnitPoint& p = points[k - 1];
        const TUnitPoint& q = points[k];
        const double low = std::min(p.Y, q.Y), high = std::max(p.Y, q.Y);
        // Rows whose centre y = (r + 0.5) * row_units lies in [low, high).
        const int first = std::max(0, static_cast<int>(std::ceil(low / row_units - 0.5)));
        // With row_units 13107 (5 rows), an edge from y 13107 to 39321 covers rows 1 and 2.
        // Leaving out the upper end counts a vertex shared by two rising edges once and gives
        // level edges no rows, so q.Y - p.Y is never zero below.
        const int last = std::min(rows_ - 1, static_cast<int>(std::ceil(high / row_units - 0.5)) - 1);
        for (int r = first; r <= last; ++r) {
          const double y = (r + 0.5) * row_units;
          const double x = p.X + (q.X - p.X) * (y - p.Y) / (q.Y - p.Y);
          // The row's starting state is taken on kWestLine, so crossings up to it are already
          // accounted for.
          if (x > kWestLine) found.emplace_back(r, static_cast<float>(x));
        }
      }
    }
    // Ordered by row, then x: f can move forward once through the list, and each row's crossings
    // ascend as lower_bound needs.
    std::sort(found.begin(), found.end());

    const std::vector<double> west = VerticalCrossings(lines, kWestLine);
    const std::vector<double> east = VerticalCrossings(lines, kEastLine);
    bool land = Odd(bin.CornerLevel[static_cast<size_t>(TCorner::SouthWest)]);
    bool east_land = Odd(bin.CornerLevel[static_cast<size_t>(TCorner::SouthEast)]);
    size_t w = 0, e = 0, f = 0;
    for (int r = 0; r < rows_; ++r) {
      const double y = (r + 0.5) * row_units;
      // Walks north from the corner, flipping at each crossing below the row's centre. With a land
      // corner and crossings at 1000 and 3000, a row centred at 2000 starts on water and one at
      // 4000 on land.
      for (; w < west.size() && west[w] < y; ++w) land = !land;
      for (; e < east.size() && east[e] < y; ++e) east_land = !east_land;
      TRow row;
      row.StartsOnLand = land;
      row.First = static_cast<uint32_t>(crossings_.size());
      for (; f < found.size() && found[f].first == r; ++f) crossings_.push_back(found[f].second);
      row.Count = static_cast<uint32_t>(crossings_.size()) - row.First;
      table_.push_back(row);
      east_land_.push_back(east_land ? 1 : 0);
    }
  }
}

bool TLandMask::IsLand(double lat, double lon) const {
  double l = std::fmod(lon, 360.0);
  // fmod keeps the sign, so -10 becomes 350. A tiny negative longitude can round to 360 itself,
  // which the clamp below puts in the last column.
  if (l < 0) l += 360.0;
  if (!std::isfinite(l) || !std::isfinite(lat)) return false;
  const int column = std::clamp(static_cast<int>(l / degrees_), 0, across_ - 1);
  const int band = std::clamp(static_cast<int>((90.0 - lat) / degrees_), 0, down_ - 1);
  const TBin& bin =
      bins_[static_cast<size_t>(band) * static_cast<size_t>(across_) + static_cast<size_t>(column)];
  if (bin.Uniform) return bin.UniformLand;
  const double south = 90.0 - (band + 1) * degrees_;
  const double x = (l - column * degrees_) / degrees_ * kUnits;
  const double y = (lat - south) / degrees_;
  // Latitude is resolved only to a row: 1000 rows in a 10° bin make steps of 0.01°. The clamp
  // keeps a bin's north edge, where y is 1, in the top row.
  const int r = std::clamp(static_cast<int>(y * rows_), 0, rows_ - 1);
  const TRow& row = table_[bin.FirstRow + static_cast<uint32_t>(r)];
  const float* begin = crossings_.data() + row.First;
  // The number of crossings strictly west of x; an odd number means the state differs from the
  // row's start.
  const auto passed = std::lower_bound(begin, begin + row.Count, static_cast<float>(x)) - begin;
  return row.StartsOnLand != ((passed & 1) != 0);
}

// Counts rows where walking the crossings from west to east ends in another state than the
// south-east corner and the east side give. Zero means that corners and shorelines agree on every
// stored row.
int TLandMask::InconsistentRows() const {
  int faults = 0;
  for (const TBin& bin : bins_) {
    if (bin.Uniform) continue;
    for (int r = 0; r < rows_; ++r) {
      const size_t at = bin.FirstRow + static_cast<size_t>(r);
      const TRow& row = table_[at];
      const float* begin = crossings_.data() + row.First;
      const auto inside = std::lower_bound(begin, begin + row.Count, static_cast<float>(kEastLine)) - begin;
      const bool walked = row.StartsOnLand != ((inside & 1) != 0);
      if (walked != (east_land_[at] != 0)) ++faults;
    }
  }
  return faults;
}

}  // namespace pellmark::maps
