// The map drawn in the picture's geometry: coasts fall on the land mask's edges, a northbound
// picture gets the same map turned by 180°, and only the image fields are drawn in.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "maps/CircularOrbit.hpp"
#include "maps/MapDrawing.hpp"

namespace pellmark::maps {
namespace {

const TMapData& LowData() {
  static const TMapData data = LoadMapData(kDefaultDataFolder, 'l');
  return data;
}

using TPixels = std::set<std::tuple<int, int, TMapLayer>>;

TPixels Draw(const TAptGeometry& geometry, int lines, bool northbound, const TMapData& data = LowData()) {
  TPixels pixels;
  DrawMap(data, geometry, lines, northbound,
          [&](int column, int row, TMapLayer layer) { pixels.emplace(column, row, layer); });
  return pixels;
}

// Over Europe heading south: 4 minutes from the North Sea to the Mediterranean.
TAptGeometry Europe(int lines) {
  test::TCircularOrbit orbit = test::TCircularOrbit::Southbound();
  orbit.NodeDeg = 190.0;
  orbit.PhaseDeg = 125.0;
  return TAptGeometry(orbit, 0.0, lines);
}

TEST(MapDrawing, CoastsLieOnTheEdgesOfTheLandMask) {
  constexpr int kLines = 480;
  const TAptGeometry geometry = Europe(kLines);
  // The sea's coasts: the shores of lakes and islands narrower than the mask's rows would
  // count against it.
  TMapData sea;
  for (const TPolyline& line : LowData().Coast) {
    if (line.Level == 1) sea.Coast.push_back(line);
  }
  sea.Grid = LowData().Grid;
  sea.Borders = LowData().Borders;
  const TPixels pixels = Draw(geometry, kLines, false, sea);
  const std::vector<uint8_t> land = LandRows(*LowData().Land, geometry, 0, 1, kLines, 1);
  size_t coast = 0, on_edge = 0, land0 = 0;
  for (const uint8_t v : land) land0 += v == 1;
  for (const auto& [column, row, layer] : pixels) {
    ASSERT_TRUE((column >= kFieldAColumn && column < kFieldAColumn + kFieldWords) ||
                (column >= kFieldBColumn && column < kFieldBColumn + kFieldWords));
    ASSERT_GE(row, 0);
    ASSERT_LT(row, kLines);
    if (layer != TMapLayer::Coast || column >= kFieldBColumn) continue;
    ++coast;
    const int word = column - kFieldAColumn;
    bool saw_land = false, saw_sea = false;
    for (int r = std::max(0, row - 2); r <= std::min(kLines - 1, row + 2); ++r) {
      for (int w = std::max(0, word - 2); w <= std::min(kFieldWords - 1, word + 2); ++w) {
        const uint8_t v = land[static_cast<size_t>(r) * kFieldWords + static_cast<size_t>(w)];
        saw_land |= v == 1;
        saw_sea |= v == 0;
      }
    }
    on_edge += saw_land && saw_sea;
  }
  // Land and sea both, and a long coast: the pass crosses Europe.
  EXPECT_GT(land0, land.size() / 5);
  EXPECT_LT(land0, land.size() * 9 / 10);
  EXPECT_GT(coast, 2000u);
  EXPECT_GE(on_edge, coast * 97 / 100);
  // Every layer is there.
  for (const TMapLayer layer : {TMapLayer::Grid, TMapLayer::Border, TMapLayer::Coast}) {
    EXPECT_TRUE(
        std::any_of(pixels.begin(), pixels.end(), [&](const auto& p) { return std::get<2>(p) == layer; }));
  }
}

TEST(MapDrawing, NorthboundTurnsTheMapBy180Degrees) {
  constexpr int kLines = 240;
  const TAptGeometry geometry = Europe(kLines);
  TPixels turned;
  for (const auto& [column, row, layer] : Draw(geometry, kLines, false))
    turned.emplace(kPictureWidth - 1 - column, kLines - 1 - row, layer);
  EXPECT_EQ(Draw(geometry, kLines, true), turned);
}

TEST(MapDrawing, DecimationKeepsEndsAndSpacing) {
  TPolyline line{1, {}};
  for (int k = 0; k <= 100; ++k) line.Points.push_back({10.0 + k * 0.001, 50.0});  // about 7 m apart
  const TPolyline thin = Decimate(line, 1.0);
  EXPECT_EQ(thin.Points.front().Lon, 10.0);
  EXPECT_EQ(thin.Points.back().Lon, 10.1);
  EXPECT_EQ(thin.Points.size(), 9u);  // every 14th point (1.002 km), then the end
  EXPECT_EQ(Decimate(TPolyline{1, {{1, 2}}}, 1.0).Points.size(), 1u);
}

}  // namespace
}  // namespace pellmark::maps
