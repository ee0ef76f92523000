// The picture's geometry on a simple orbit: the two directions agree, the scan's edge lies
// where spherical trigonometry puts it, the words are equal angles, and places out of sight
// have no pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "maps/CircularOrbit.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::maps {
namespace {

constexpr double kRad = std::numbers::pi / 180;

TEST(ScanGeometry, InverseFindsThePixelForwardLooksAt) {
  for (const test::TCircularOrbit orbit : {test::TCircularOrbit{}, test::TCircularOrbit::Southbound()}) {
    const TAptGeometry geometry(orbit, 1000.0, 600);
    for (const double line : {0.0, 17.25, 299.5, 599.0}) {
      for (const double word : {0.0, 3.5, 200.0, 454.0, 700.25, 908.0}) {
        const std::optional<TLonLat> ground = geometry.Forward(line, word);
        ASSERT_TRUE(ground);
        const std::optional<TPixel> back = geometry.Inverse(ground->Lat, ground->Lon);
        ASSERT_TRUE(back) << line << " " << word;
        EXPECT_NEAR(back->Line, line, 1e-3);
        EXPECT_NEAR(back->Word, word, 1e-3);
      }
    }
  }
}

// The MSU-MR's lines: their own words and rate both ways, the rate the clock measured
// replacing the nominal one.
TEST(ScanGeometry, MsuMrInverseFindsThePixelForwardLooksAt) {
  const test::TCircularOrbit orbit{6378.137 + 830.0, 98.7, 10.0, 130.0};
  for (const double seconds_per_line : {0.0, 0.1541}) {
    SCOPED_TRACE(seconds_per_line);
    const TScanGeometry geometry(kMsuMrLrpt, orbit, 1000.0, 2000, 40, seconds_per_line);
    EXPECT_DOUBLE_EQ(geometry.LineTime(1000) - geometry.Start(),
                     1000 * (seconds_per_line == 0 ? 0.1536 : seconds_per_line));
    for (const double line : {0.0, 17.25, 999.5, 1999.0}) {
      for (const double word : {0.0, 3.5, 783.5, 1200.25, 1567.0}) {
        const std::optional<TLonLat> ground = geometry.Forward(line, word);
        ASSERT_TRUE(ground);
        const std::optional<TPixel> back = geometry.Inverse(ground->Lat, ground->Lon);
        ASSERT_TRUE(back) << line << " " << word;
        EXPECT_NEAR(back->Line, line, 1e-3);
        EXPECT_NEAR(back->Word, word, 1e-3);
      }
    }
  }
}

// From the Meteor-M orbit the MSU-MR's lines span its 2800 km swath in pixels of about 1 km
// across and along the track.
TEST(ScanGeometry, MsuMrLinesSpanTheSwathInKilometrePixels) {
  const TScanGeometry geometry(kMsuMrLrpt, test::TCircularOrbit{6378.137 + 830.0, 98.7, 10.0, 40.0}, 0.0, 100,
                               0);
  const auto km = [](const std::optional<TLonLat>& a, const std::optional<TLonLat>& b) {
    return SurfaceKm(a->Lat, a->Lon, b->Lat, b->Lon);
  };
  EXPECT_NEAR(km(geometry.Forward(50, -0.5), geometry.Forward(50, 1567.5)), 2800, 30);
  EXPECT_NEAR(km(geometry.Forward(50, 783), geometry.Forward(50, 784)), 1.0, 0.03);
  EXPECT_NEAR(km(geometry.Forward(50, 783.5), geometry.Forward(51, 783.5)), 1.0, 0.03);
  const TGeodetic below = geometry.SubSatellite(50);
  EXPECT_LT(km(geometry.Forward(50, 783.5), TLonLat{below.Lon, below.Lat}), 0.01);
}

TEST(ScanGeometry, ScanEdgeLiesWhereTheSphericalFormulaPutsIt) {
  const test::TCircularOrbit orbit;
  const TAptGeometry geometry(orbit, 0.0, 100);
  const TGeodetic below = geometry.SubSatellite(50);
  const TVec3 satellite = orbit(geometry.LineTime(50));
  const double radius = Norm(EarthFixed(below.Lat, below.Lon));
  const double height = Norm(satellite) - radius;
  for (const double angle : {kHalfScanDeg, 30.0, -kHalfScanDeg}) {
    // The central angle from nadir to where a look at `angle` meets a sphere of the local radius.
    const double a = std::fabs(angle) * kRad;
    const double central = std::asin((radius + height) / radius * std::sin(a)) - a;
    const std::optional<TLonLat> edge = geometry.Forward(50, WordAtAngle(angle));
    ASSERT_TRUE(edge);
    const double km = SurfaceKm(below.Lat, below.Lon, edge->Lat, edge->Lon);
    EXPECT_NEAR(km, radius * central, 0.01 * radius * central) << angle;
  }
  // The field's first and last words are the scan's outermost steps; 454 looks down.
  EXPECT_NEAR(ScanAngle(-0.5), kHalfScanDeg, 1e-12);
  EXPECT_NEAR(ScanAngle(kFieldWords - 0.5), -kHalfScanDeg, 1e-12);
  EXPECT_NEAR(ScanAngle(454), 0.0, 1e-12);
  const std::optional<TLonLat> nadir = geometry.Forward(50, 454);
  EXPECT_LT(SurfaceKm(below.Lat, below.Lon, nadir->Lat, nadir->Lon), 0.01);
}

TEST(ScanGeometry, WordsAreEqualAnglesSoWiderOnTheGroundTowardsTheEdges) {
  const TAptGeometry geometry(test::TCircularOrbit{}, 0.0, 10);
  const auto width = [&](double word) {
    const auto a = geometry.Forward(5, word), b = geometry.Forward(5, word + 1);
    return SurfaceKm(a->Lat, a->Lon, b->Lat, b->Lon);
  };
  const double centre = width(454), edge = width(2);
  EXPECT_NEAR(centre, 850.0 * 2 * kHalfScanDeg / kFieldWords * kRad, 0.05);
  EXPECT_GT(edge, 2.5 * centre);
  EXPECT_NEAR(width(2), width(kFieldWords - 4), 0.05 * edge);
}

// Degrees east from b to a, -180 .. 180.
double East(double a, double b) { return std::remainder(a - b, 360.0); }

TEST(ScanGeometry, RightOfTheTrackIsWordZero) {
  // Heading north, the right hand points east: word 0 lies east of the sub-satellite point.
  const TAptGeometry north(test::TCircularOrbit{}, 0.0, 10);
  EXPECT_GT(East(north.Forward(5, 0)->Lon, north.SubSatellite(5).Lon), 5);
  // Heading south it points west, so an unturned southbound picture has west on the left.
  const TAptGeometry south(test::TCircularOrbit::Southbound(), 0.0, 10);
  EXPECT_LT(East(south.Forward(5, 0)->Lon, south.SubSatellite(5).Lon), -5);
}

TEST(ScanGeometry, PlacesOutOfSightHaveNoPixel) {
  const TAptGeometry geometry(test::TCircularOrbit{}, 0.0, 120, 20);
  const TGeodetic below = geometry.SubSatellite(60);
  EXPECT_TRUE(geometry.Inverse(below.Lat, below.Lon));
  EXPECT_FALSE(geometry.Inverse(-below.Lat, below.Lon + 180));  // the far side
  EXPECT_FALSE(geometry.Inverse(below.Lat, below.Lon + 60));    // beyond the horizon
  // Far along the track: long after the last line and its margin.
  const std::optional<TLonLat> later = TAptGeometry(test::TCircularOrbit{}, 0.0, 2000).Forward(1500, 454);
  EXPECT_FALSE(geometry.Inverse(later->Lat, later->Lon));
}

// Places across the track, from near the sub-satellite point to well past the horizon, on a
// NOAA orbit and on a low one whose horizon lies closer than the swath's reach. A place
// beyond the horizon has no pixel even where the look towards it, continued through the
// Earth, would fall inside the picture's words; every pixel given is one whose look meets the
// Earth at that very place; and a place in sight near the track has its pixel.
TEST(ScanGeometry, PlacesBeyondTheHorizonHaveNoPixel) {
  const struct {
    const char* Name;
    test::TCircularOrbit Orbit;
  } orbits[] = {{"850 km", test::TCircularOrbit{}}, {"400 km", {6378.137 + 400.0, 98.7, 10.0, 40.0}}};
  for (const auto& o : orbits) {
    SCOPED_TRACE(o.Name);
    const TAptGeometry geometry(o.Orbit, 0.0, 120, 20);
    const double t = geometry.LineTime(60);
    const TVec3 satellite = o.Orbit(t);
    const TVec3 down = Unit(satellite);
    const TVec3 across = Unit(Cross(down, o.Orbit(t + 0.5) - o.Orbit(t - 0.5)));
    int beyond = 0;
    for (double central = 1; central <= 40; central += 0.5) {
      for (const double side : {-1.0, 1.0}) {
        const TVec3 d = down * std::cos(central * kRad) + across * (side * std::sin(central * kRad));
        const double lat = std::asin(d.Z) / kRad, lon = std::atan2(d.Y, d.X) / kRad;
        const double radius = Norm(EarthFixed(lat, lon));
        const double horizon = std::acos(radius / Norm(satellite)) / kRad;
        SCOPED_TRACE(side * central);
        const std::optional<TPixel> pixel = geometry.Inverse(lat, lon);
        if (central > horizon + 1) {
          ++beyond;
          EXPECT_FALSE(pixel) << "word " << pixel->Word << " line " << pixel->Line << ", horizon at "
                              << horizon;
          continue;
        }
        if (central < std::min(horizon - 1, 20.0)) {
          EXPECT_TRUE(pixel);
        }
        if (!pixel) continue;
        const std::optional<TLonLat> seen = geometry.Forward(pixel->Line, pixel->Word);
        ASSERT_TRUE(seen);
        EXPECT_LT(SurfaceKm(lat, lon, seen->Lat, seen->Lon), 1.0);
      }
    }
    EXPECT_GT(beyond, 20);
  }
}

}  // namespace
}  // namespace pellmark::maps
