// A pass's outline holds what its scan lines saw and nothing beside the swath, on either
// direction of pass and over the antimeridian, where a polygon drawn from wrapped longitudes
// would cover the rest of the world instead.
#include <gtest/gtest.h>

#include <cmath>

#include "maps/CircularOrbit.hpp"
#include "maps/Footprint.hpp"

namespace pellmark::maps {
namespace {

// Even-odd rule on the plane of longitude and latitude, the plane a web map draws on.
bool Inside(const std::vector<TLonLat>& outline, TLonLat p) {
  bool in = false;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const TLonLat a = outline[i], b = outline[j];
    if ((a.Lat > p.Lat) != (b.Lat > p.Lat) &&
        p.Lon < a.Lon + (p.Lat - a.Lat) * (b.Lon - a.Lon) / (b.Lat - a.Lat))
      in = !in;
  }
  return in;
}

// The longitude of p nearest the outline's own, as the map shows it beside the outline.
TLonLat Near(const std::vector<TLonLat>& outline, TLonLat p) {
  return {outline.front().Lon + std::remainder(p.Lon - outline.front().Lon, 360.0), p.Lat};
}

TEST(Footprint, HoldsWhatTheLinesSawAndNothingBesideTheSwath) {
  const struct {
    const char* Name;
    test::TCircularOrbit Orbit;
  } passes[] = {
      {"northbound", test::TCircularOrbit{}},
      {"southbound", test::TCircularOrbit::Southbound()},
      {"over the antimeridian", {6378.137 + 850.0, 98.7, -175.0, 0.0}},
  };
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.Name);
    const TAptGeometry geometry(pass.Orbit, 0.0, 600, 0);
    const std::vector<TLonLat> outline = SwathOutline(geometry, 20);
    // Both edges, a point every 20 lines and at the last line, and the ends word by word.
    ASSERT_EQ(outline.size(), 2u * (31 + 7));
    EXPECT_GE(outline.front().Lon, -180.0);
    EXPECT_LT(outline.front().Lon, 180.0);
    for (size_t i = 1; i < outline.size(); ++i)
      EXPECT_LT(std::fabs(outline[i].Lon - outline[i - 1].Lon), 90.0) << i;
    for (const double line : {5.0, 137.0, 300.0, 594.0}) {
      for (const double word : {30.0, 300.0, 454.0, 878.0}) {
        const std::optional<TLonLat> seen = geometry.Forward(line, word);
        ASSERT_TRUE(seen);
        EXPECT_TRUE(Inside(outline, Near(outline, *seen))) << line << " " << word;
      }
      // Half a tenth of a field beyond either edge lies outside.
      for (const double word : {-45.0, kFieldWords + 45.0}) {
        const std::optional<TLonLat> beside = geometry.Forward(line, word);
        ASSERT_TRUE(beside);
        EXPECT_FALSE(Inside(outline, Near(outline, *beside))) << line << " " << word;
      }
    }
  }
  // The third pass does cross: its outline reaches past 180° west.
  const TAptGeometry over(test::TCircularOrbit{6378.137 + 850.0, 98.7, -175.0, 0.0}, 0.0, 600, 0);
  double west = 1000;
  for (const TLonLat& p : SwathOutline(over, 20)) west = std::min(west, p.Lon);
  EXPECT_LT(west, -180.0);
}

TEST(Footprint, RefusesAStepThatWouldNeverEnd) {
  const TAptGeometry geometry(test::TCircularOrbit{}, 0.0, 100, 0);
  EXPECT_THROW(SwathOutline(geometry, 0), std::invalid_argument);
  EXPECT_THROW(SwathOutline(geometry, std::nan("")), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::maps
