// The swath laid onto a latitude/longitude grid, checked against the geometry's own inverse:
// every cell takes the word that sees its centre, every cell the swath
// saw has one, and no cell outside it does.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "maps/CircularOrbit.hpp"
#include "maps/Projection.hpp"

namespace pellmark::maps {
namespace {

constexpr double kRad = std::numbers::pi / 180;

struct TPass {
  const char* Name;
  test::TCircularOrbit Orbit;
};

// Heading north and south; one over the antimeridian; one at high latitude, where a degree of
// longitude is short and the words are several cells wide.
const TPass kPasses[] = {
    {"northbound", test::TCircularOrbit{}},
    {"southbound", test::TCircularOrbit::Southbound()},
    {"antimeridian", {6378.137 + 850.0, 98.7, 175.0, 10.0}},
    {"arctic", {6378.137 + 850.0, 98.7, 10.0, 70.0}},
};

TEST(Projection, CellsTakeTheWordThatSeesThemAndOnlyWhereTheSwathLooked) {
  for (const TPass& pass : kPasses) {
    SCOPED_TRACE(pass.Name);
    constexpr double kLines = 120;
    const TAptGeometry geometry(pass.Orbit, 500.0, kLines);
    const TSwathProjection projection(geometry);
    const TLatLonGrid& grid = projection.Grid();
    // About the distance between two lines under the satellite.
    EXPECT_GT(grid.Step * kRad * kMeanRadiusKm, 3.0);
    EXPECT_LT(grid.Step * kRad * kMeanRadiusKm, 4.5);
    int seen = 0, misplaced = 0, holes = 0, strays = 0;
    for (int row = 0; row < grid.Height; ++row) {
      for (int col = 0; col < grid.Width; ++col) {
        const double lat = grid.CellLat(row), lon = grid.CellLon(col);
        const int32_t source = projection.Sources()[static_cast<size_t>(row) * grid.Width + col];
        const std::optional<TPixel> truth = geometry.Inverse(lat, lon);
        // Half a lattice step inside the picture's edges, the swath surely saw the cell; a
        // word beyond them, surely not.
        const bool inside = truth && truth->Line >= 2 && truth->Line <= kLines - 3 && truth->Word >= 2 &&
                            truth->Word <= kFieldWords - 3;
        const bool outside = !truth || truth->Line < -1.5 || truth->Line > kLines + 0.5 ||
                             truth->Word < -1.5 || truth->Word > kFieldWords + 0.5;
        if (source == TSwathProjection::kNoSource) {
          holes += inside;
          continue;
        }
        strays += outside;
        ++seen;
        // The word that sees the cell's centre, to the interpolation's error: where words are
        // wider than cells (the scan's edges, high latitudes) several cells take the same word.
        if (truth) {
          const double line = source / kFieldWords, word = source % kFieldWords;
          misplaced += std::fabs(truth->Line - line) > 0.6 || std::fabs(truth->Word - word) > 0.6;
        }
      }
    }
    EXPECT_GT(seen, 20000);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(strays, 0);
  }
}

TEST(Projection, GatherConvertsSeenCellsAndMarksTheRest) {
  const TAptGeometry geometry(test::TCircularOrbit{}, 0.0, 40);
  const TSwathProjection projection(geometry);
  std::vector<float> field(40 * kFieldWords);
  for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<float>(i);
  std::vector<double> out;
  projection.Gather(
      field.data(), -1.0, [](float v) { return 2.0 * v; }, out);
  ASSERT_EQ(out.size(), projection.Sources().size());
  size_t marked = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const int32_t s = projection.Sources()[i];
    if (s == TSwathProjection::kNoSource) {
      EXPECT_EQ(out[i], -1.0);
      ++marked;
    } else {
      EXPECT_EQ(out[i], 2.0 * s);
    }
  }
  // A short, slanting swath leaves the grid's corners unseen.
  EXPECT_GT(marked, 0u);
  EXPECT_LT(marked, out.size());
}

TEST(Projection, RefusesAPassWithoutLines) {
  const TAptGeometry geometry(test::TCircularOrbit{}, 0.0, 1);
  EXPECT_THROW(TSwathProjection{geometry}, std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::maps
