#include <gtest/gtest.h>

#include <cmath>

#include "orbit/Frames.hpp"
#include "orbit/LookAngles.hpp"

namespace pellmark::orbit {
namespace {

// The worked example of the TEME to pseudo-Earth-fixed rotation in Vallado's "Fundamentals of
// Astrodynamics" (2004-04-06 07:51:28.386009 UTC, UT1 - UTC = -0.4399619 s). Given the UT1
// instant, the simplified rotation must land on the published pseudo-Earth-fixed position.
TEST(Frames, TemeToEarthFixedMatchesThePublishedExample) {
  // The rotation follows UT1, so the difference is applied to the seconds, giving 27.9460471.
  // Leaving it out would turn a point 7968 km from the axis by about 0.26 km, far beyond the 5 m
  // allowed.
  const TUtcTime ut1 = TUtcTime::FromCalendar(2004, 4, 6, 7, 51, 28.386009 - 0.4399619);
  const TVector3 fixed = TemeToEarthFixed(TVector3{5094.18016210, 6127.64465950, 6380.34453270}, ut1);
  EXPECT_NEAR(fixed.X, -1033.4750313, 0.005);
  EXPECT_NEAR(fixed.Y, 7901.3055856, 0.005);
  // A turn about the Z axis leaves Z as it was, hence the much tighter limit.
  EXPECT_NEAR(fixed.Z, 6380.3445327, 1e-9);
}

// The same example's Earth-fixed velocity: relative to the turning Earth, so the rotation's
// w x r (0.58 km/s here) is taken away, not added. The published vector includes polar motion,
// which turns it by well under 0.1 m/s.
TEST(Frames, EarthFixedVelocityTakesAwayTheEarthsTurning) {
  const TUtcTime ut1 = TUtcTime::FromCalendar(2004, 4, 6, 7, 51, 28.386009 - 0.4399619);
  const TEarthFixed fixed = TemeToEarthFixed(TVector3{5094.18016210, 6127.64465950, 6380.34453270},
                                             TVector3{-4.746131487, 0.785818041, 5.531931288}, ut1);
  EXPECT_NEAR(fixed.Position.X, -1033.4750313, 0.005);
  EXPECT_NEAR(fixed.Position.Y, 7901.3055856, 0.005);
  EXPECT_NEAR(fixed.Velocity.X, -3.225636520, 1e-4);
  EXPECT_NEAR(fixed.Velocity.Y, -2.872451450, 1e-4);
  EXPECT_NEAR(fixed.Velocity.Z, 5.531931288, 1e-12);
  // A point fixed on the ground has no Earth-fixed velocity at all, whatever the time.
  for (const double hours : {0.0, 5.5, 17.25}) {
    const TUtcTime t = ut1.PlusSeconds(hours * 3600);
    const double theta = GreenwichSiderealAngle(t);
    const TVector3 ground{6378.137 * std::cos(theta), 6378.137 * std::sin(theta), 0};  // on the meridian 0
    const TVector3 inertial{-kEarthRotationRadPerSec * ground.Y, kEarthRotationRadPerSec * ground.X, 0};
    const TEarthFixed still = TemeToEarthFixed(ground, inertial, t);
    EXPECT_NEAR(Norm(still.Velocity), 0.0, 1e-12) << hours;
    EXPECT_NEAR(still.Position.X, 6378.137, 1e-9) << hours;
  }
}

TEST(Frames, SiderealAngleAtJ2000) {
  // 2000-01-01 12:00 UT1: 280.46061837 degrees (the IAU 1982 constant term).
  EXPECT_NEAR(GreenwichSiderealAngle(TUtcTime::FromCalendar(2000, 1, 1, 12)) * 180 / 3.141592653589793,
              280.46061837, 1e-8);
}

TEST(Frames, GeodeticRoundTripAndAxes) {
  // On the axis the longitude has no meaning, so only latitude and height are checked there.
  const double polar_radius = kWgs84RadiusKm * (1 - kWgs84Flattening);
  const TGeodetic pole = EarthFixedToGeodetic({0, 0, polar_radius + 1.0});
  EXPECT_NEAR(pole.LatitudeDeg, 90.0, 1e-9);
  EXPECT_NEAR(pole.HeightKm, 1.0, 1e-9);
  const TGeodetic equator = EarthFixedToGeodetic({0, -kWgs84RadiusKm, 0});
  EXPECT_NEAR(equator.LongitudeDeg, -90.0, 1e-12);
  EXPECT_NEAR(equator.HeightKm, 0.0, 1e-9);
  // Heights are in kilometres and include one below the ellipsoid and one at geostationary
  // distance; one point lies close to a pole. A round trip cannot show an error that both
  // directions share, which is why the axis points come first.
  for (const TGeodetic g : {TGeodetic{40.7, -74.0, 0.01}, TGeodetic{-89.99, 179.9, 850.0},
                            TGeodetic{51.5, 0.0, 35786.0}, TGeodetic{-33.9, 151.2, -0.4}}) {
    const TGeodetic back = EarthFixedToGeodetic(GeodeticToEarthFixed(g));
    EXPECT_NEAR(back.LatitudeDeg, g.LatitudeDeg, 1e-9);
    EXPECT_NEAR(back.LongitudeDeg, g.LongitudeDeg, 1e-9);
    EXPECT_NEAR(back.HeightKm, g.HeightKm, 1e-6);
  }
}

TEST(LookAngles, GeometryFromTheStation) {
  // Here the height is in metres, unlike the kilometres of TGeodetic.
  const TStation station{45.0, 10.0, 200.0, 5.0};
  const TStationFrame frame(station);
  const TVector3 up = frame.Up;
  // 800 km straight up, moving away at 1 km/s.
  TLookAngles look = frame.Look({frame.Position + 800.0 * up, up});
  // Straight overhead any azimuth would do, so none is checked.
  EXPECT_NEAR(look.ElevationDeg, 90.0, 1e-6);
  EXPECT_NEAR(look.RangeKm, 800.0, 1e-9);
  EXPECT_NEAR(look.RangeRateKmPerSec, 1.0, 1e-12);
  // Due east on the horizontal plane, approaching.
  look = frame.Look({frame.Position + 1000.0 * frame.East, -1.0 * frame.East});
  EXPECT_NEAR(look.AzimuthDeg, 90.0, 1e-9);
  EXPECT_NEAR(look.ElevationDeg, 0.0, 1e-9);
  EXPECT_NEAR(look.RangeRateKmPerSec, -1.0, 1e-12);
  // South-west and below.
  look = frame.Look({frame.Position - 100.0 * frame.North - 100.0 * frame.East - 100.0 * up, {}});
  // Equal steps south and west give 180 + 45 = 225°. The drop of 100 km over 141.4 km along the
  // ground is -35.3°, just under the limit on the next line.
  EXPECT_NEAR(look.AzimuthDeg, 225.0, 1e-9);
  EXPECT_LT(look.ElevationDeg, -35.0);
}

TEST(LookAngles, StationRanges) {
  // An empty text means that the station can be used.
  EXPECT_EQ(StationProblem({40.7, -74.0, 10.0, 0.0}), "");
  EXPECT_EQ(StationProblem({91, 0, 0, 0}), "latitude 91 is outside -90 to 90 degrees");
  EXPECT_EQ(StationProblem({0, -180.5, 0, 0}), "longitude -180.5 is outside -180 to 180 degrees");
  EXPECT_EQ(StationProblem({0, 0, 12000, 0}), "height 12000 m is outside -500 to 9000 m");
  // The upper end is excluded: exactly 90 is refused.
  EXPECT_EQ(StationProblem({0, 0, 0, 90}), "minimum elevation 90 is outside 0 to 90 degrees");
  // NaN compares false with everything, so a check written as "below the minimum or above the
  // maximum" would let it pass.
  EXPECT_NE(StationProblem({std::nan(""), 0, 0, 0}), "");
}

}  // namespace
}  // namespace pellmark::orbit
