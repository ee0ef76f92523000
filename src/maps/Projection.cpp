#include "maps/Projection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace pellmark::maps {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

struct TNode {
  double Lon = 0, Lat = 0;  // unwrapped longitude
  bool Seen = false;
};

// Continues `lon` to the turn of `reference` it is nearest.
double Continue(double lon, double reference) {
  return lon - 360.0 * std::nearbyint((lon - reference) / 360.0);
}

}  // namespace

TSwathProjection::TSwathProjection(const TScanGeometry& geometry) {
  const int field_words = geometry.Words();
  const auto lines = static_cast<int>(std::ceil(geometry.Lines()));
  if (lines < 2) throw std::invalid_argument("projection: a pass of fewer than two lines");
  // The lattice: every kLatticeStep lines and words, and always the last of each.
  std::vector<int> rows, words;
  for (int l = 0; l < lines - 1; l += kLatticeStep) rows.push_back(l);
  rows.push_back(lines - 1);
  for (int w = 0; w < field_words - 1; w += kLatticeStep) words.push_back(w);
  words.push_back(field_words - 1);

  const double mid = (lines - 1) / 2.0;
  const TGeodetic a = geometry.SubSatellite(mid - 0.5), b = geometry.SubSatellite(mid + 0.5);
  const double step_km = SurfaceKm(a.Lat, a.Lon, b.Lat, b.Lon);
  grid_.Step = step_km / (kMeanRadiusKm * kRad);

  std::vector<TNode> nodes(rows.size() * words.size());
  double reference = geometry.SubSatellite(0).Lon;
  double west = std::numeric_limits<double>::infinity(), east = -west, north = -west, south = west;
  for (size_t r = 0; r < rows.size(); ++r) {
    const TGeodetic nadir = geometry.SubSatellite(rows[r]);
    // Over the pole the track's longitude turns by half a circle; following it keeps each row
    // continuous with the last.
    reference = Continue(nadir.Lon, reference);
    std::vector<std::optional<TLonLat>> ground =
        geometry.ForwardRow(rows[r], 0, kLatticeStep, static_cast<int>(words.size()) - 1);
    ground.push_back(geometry.Forward(rows[r], words.back()));
    for (size_t k = 0; k < words.size(); ++k) {
      const std::optional<TLonLat>& g = ground[k];
      if (!g) continue;
      TNode& n = nodes[r * words.size() + k];
      n = {Continue(g->Lon, reference), g->Lat, true};
      west = std::min(west, n.Lon);
      east = std::max(east, n.Lon);
      south = std::min(south, n.Lat);
      north = std::max(north, n.Lat);
    }
  }
  if (!(east >= west)) throw std::invalid_argument("projection: the swath misses the Earth");
  grid_.West = std::floor(west / grid_.Step) * grid_.Step;
  grid_.North = std::ceil(north / grid_.Step) * grid_.Step;
  grid_.Width = static_cast<int>(std::ceil((east - grid_.West) / grid_.Step)) + 1;
  grid_.Height = static_cast<int>(std::ceil((grid_.North - south) / grid_.Step)) + 1;
  sources_.assign(static_cast<size_t>(grid_.Width) * static_cast<size_t>(grid_.Height), kNoSource);

  // One triangle: its corners in grid coordinates (column, row of cell centres) with their line
  // and word; every cell centre inside takes the nearest word of the interpolated place.
  const auto fill = [&](const TNode* n[3], const double line[3], const double word[3]) {
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
      x[i] = (n[i]->Lon - grid_.West) / grid_.Step - 0.5;
      y[i] = (grid_.North - n[i]->Lat) / grid_.Step - 0.5;
    }
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) return;
    const int c0 = std::max(0, static_cast<int>(std::ceil(std::min({x[0], x[1], x[2]}))));
    const int c1 = std::min(grid_.Width - 1, static_cast<int>(std::floor(std::max({x[0], x[1], x[2]}))));
    const int r0 = std::max(0, static_cast<int>(std::ceil(std::min({y[0], y[1], y[2]}))));
    const int r1 = std::min(grid_.Height - 1, static_cast<int>(std::floor(std::max({y[0], y[1], y[2]}))));
    // Edges shared by two triangles are taken by both: the same word either way, near enough.
    constexpr double kEdge = -1e-9;
    for (int row = r0; row <= r1; ++row) {
      for (int col = c0; col <= c1; ++col) {
        const double u = ((x[1] - col) * (y[2] - row) - (x[2] - col) * (y[1] - row)) / area;
        const double v = ((x[2] - col) * (y[0] - row) - (x[0] - col) * (y[2] - row)) / area;
        const double w = 1 - u - v;
        if (u < kEdge || v < kEdge || w < kEdge) continue;
        const auto l = static_cast<int32_t>(std::nearbyint(u * line[0] + v * line[1] + w * line[2]));
        const auto k = static_cast<int32_t>(std::nearbyint(u * word[0] + v * word[1] + w * word[2]));
        sources_[static_cast<size_t>(row) * static_cast<size_t>(grid_.Width) + static_cast<size_t>(col)] =
            l * field_words + std::clamp(k, 0, field_words - 1);
      }
    }
  };
  // A triangle wider than this in longitude spans the pole.
  constexpr double kWidestDeg = 30;
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    for (size_t k = 0; k + 1 < words.size(); ++k) {
      const TNode& p00 = nodes[r * words.size() + k];
      const TNode& p01 = nodes[r * words.size() + k + 1];
      const TNode& p10 = nodes[(r + 1) * words.size() + k];
      const TNode& p11 = nodes[(r + 1) * words.size() + k + 1];
      if (!p00.Seen || !p01.Seen || !p10.Seen || !p11.Seen) continue;
      const double lons[] = {p00.Lon, p01.Lon, p10.Lon, p11.Lon};
      if (*std::max_element(lons, lons + 4) - *std::min_element(lons, lons + 4) > kWidestDeg) continue;
      const double l0 = rows[r], l1 = rows[r + 1], w0 = words[k], w1 = words[k + 1];
      const TNode* first[3] = {&p00, &p01, &p11};
      const double first_lines[3] = {l0, l0, l1}, first_words[3] = {w0, w1, w1};
      fill(first, first_lines, first_words);
      const TNode* second[3] = {&p00, &p11, &p10};
      const double second_lines[3] = {l0, l1, l1}, second_words[3] = {w0, w1, w0};
      fill(second, second_lines, second_words);
    }
  }
}

}  // namespace pellmark::maps
