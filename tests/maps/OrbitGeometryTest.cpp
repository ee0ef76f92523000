// The picture's geometry on a real orbit against independent references: the sub-satellite
// points of the lines against skyfield (its own SGP4 and frames), the reach of the scan
// against spherical trigonometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "support/ElementSets.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::maps {
namespace {

using test::kNoaa19Line1;
using test::kNoaa19Line2;

TEST(OrbitGeometry, SubSatellitePointsOfTwentyLinesAgreeWithSkyfield) {
  const orbit::TElementSet set = orbit::ParseElementSet(kNoaa19Line1, kNoaa19Line2, "NOAA 19");
  // Ten minutes, a day and a half after the epoch, to the second.
  const double start = set.Epoch.UnixSeconds() + 1.5 * 86400 + 17;
  // 1200 lines in ten minutes are two lines a second.
  const TAptGeometry geometry(OrbitPosition(set), start, 1200);
  std::vector<std::string> args = {"/usr/bin/python3", PELLMARK_SKYFIELD_SUBPOINTS, kNoaa19Line1,
                                   kNoaa19Line2};
  std::vector<double> lines;
  for (int k = 0; k < 20; ++k) {
    // The lines run from 0.5 to 19 * 63 + 0.5 = 1197.5, so they span the picture and stay inside
    // its 1200. Half a line is a quarter of a second, which the three decimals below keep.
    lines.push_back(k * 63.0 + 0.5);
    char time[64];
    std::snprintf(time, sizeof time, "%.3f", geometry.LineTime(lines.back()));
    args.push_back(time);
  }
  const test::TProcessRun run = test::RunProcess({args, {}, {}});
  ASSERT_EQ(run.ExitCode, 0) << "the skyfield oracle failed (python3-skyfield installed?): " << run.Err;
  const std::vector<std::string> answers = test::SplitLines(run.Out);
  // Answers are paired with lines by index, so a missing or extra one must stop the test here.
  ASSERT_EQ(answers.size(), lines.size());
  double worst = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::istringstream fields(answers[k]);
    double lat = 0, lon = 0;
    fields >> lat >> lon;
    const TGeodetic ours = geometry.SubSatellite(lines[k]);
    worst = std::max(worst, SurfaceKm(ours.Lat, ours.Lon, lat, lon));
    // The scan's centre word looks at that point too.
    const std::optional<TLonLat> centre = geometry.Forward(lines[k], 454);
    // An empty result must stop the test before centre is dereferenced.
    ASSERT_TRUE(centre);
    EXPECT_LT(SurfaceKm(centre->Lat, centre->Lon, lat, lon), 2.0);
  }
  EXPECT_LT(worst, 2.0);
}

TEST(OrbitGeometry, ScanEdgeDistanceAgreesWithTheSphericalFormula) {
  const orbit::TElementSet set = orbit::ParseElementSet(kNoaa19Line1, kNoaa19Line2, "NOAA 19");
  const TPositionAt position = OrbitPosition(set);
  const double start = set.Epoch.UnixSeconds() + 3600;
  const TAptGeometry geometry(position, start, 1200);
  constexpr double kRad = std::numbers::pi / 180;
  for (const double line : {0.0, 400.0, 1199.0}) {
    const TGeodetic below = geometry.SubSatellite(line);
    const double radius = Norm(EarthFixed(below.Lat, below.Lon));
    // The satellite's distance from the Earth's centre less the local radius, so radius + height
    // below is that distance again.
    const double height = Norm(position(geometry.LineTime(line))) - radius;
    const double a = kHalfScanDeg * kRad;
    // The law of sines in the triangle of Earth's centre, satellite and ground gives the angle at
    // the ground; taking off the look angle leaves the central angle, and the radius turns it into
    // an arc. With radius 6371, height 850 and a look of 30°: asin(1.1334 * 0.5) = 34.5°, less 30°
    // is 4.5°, about 500 km.
    const double expected = radius * (std::asin((radius + height) / radius * std::sin(a)) - a);
    // Whole numbers are the middles of words, so the outer edges of the field lie half a word
    // beyond the first and last.
    for (const double edge : {-0.5, kFieldWords - 0.5}) {
      const std::optional<TLonLat> ground = geometry.Forward(line, edge);
      ASSERT_TRUE(ground);
      // One percent leaves room for the ellipsoid, which the formula replaces by a sphere of the
      // local radius.
      EXPECT_NEAR(SurfaceKm(below.Lat, below.Lon, ground->Lat, ground->Lon), expected, 0.01 * expected)
          << line << " " << edge;
    }
  }
}

}  // namespace
}  // namespace pellmark::maps
