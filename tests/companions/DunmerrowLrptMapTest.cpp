// dunmerrow's map on a Meteor-M LRPT pass from end to end: the synthesiser renders the Earth
// under a METEOR-M2 3 pass in the MSU-MR's geometry and sends it as I/Q, stamped by the
// satellite's clock; the built decoder decodes it, places it by those stamps alone (the name
// gives only the minute) and draws the coasts on the composite and lays the channels onto a
// latitude/longitude grid: the coasts lie on the decoded picture's land and sea edges, and
// gdalinfo opens the channels' GeoTIFF files with the pass's facts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "companions/CompanionSupport.hpp"
#include "support/ElementSets.hpp"
#include "support/ImageFiles.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;

// Heading south over the Adriatic and Italy, 20 s after the name's minute.
constexpr const char* kStart = "2024-03-01T06:37:20";
constexpr int kWidth = 1568;

bool LandAt(const image::TImage& picture, int x, int y) { return picture.At(x, y) > 90; }

TEST(DunmerrowLrptMap, CoastsFromThePacketsTimeStampsLieOnTheDecodedPicturesCoasts) {
  const TempDir dir;
  WriteFile(dir / "meteor.tle", kMeteorM23Elements);
  const fs::path wav = dir / "03010637.wav";
  const TProcessRun synth =
      RunProcess({{PELLMARK_SYNTH_EXE, "--class", "lrpt", "--output", wav.string(), "--duration", "25",
                   "--earth", (dir / "meteor.tle").string(), "--start", kStart, "--esn0", "12"},
                  {},
                  {}});
  ASSERT_EQ(synth.ExitCode, 0) << synth.Err;
  const TProgramRun run = RunDunmerrow({"--tle", (dir / "meteor.tle").string(), "--year", "2024",
                                        "--map-resolution", "l", "--satellite", "METEOR-M2 3", "--project",
                                        wav.string(), (dir / "pass.png").string(), "S"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  const image::TImage channel = ReadImageFile(dir / "pass-channel-1.png");
  const image::TImage map = ReadImageFile(dir / "pass-map.png");
  const image::TImage overlay = ReadImageFile(dir / "pass-map-overlay.png");
  ASSERT_EQ(channel.Width, kWidth);
  ASSERT_EQ(map.Width, kWidth);
  ASSERT_EQ(map.Height, channel.Height);
  ASSERT_EQ(overlay.Height, channel.Height);
  ASSERT_GT(channel.Height, 100);
  // The coasts (yellow) lie where the decoded picture turns from land to sea within 3 pixels
  // (the coastline data's own detail); a map placed a second off lies 6 rows away.
  size_t coast = 0, on_edge = 0;
  for (int y = 3; y + 3 < map.Height; ++y) {
    for (int x = 3; x + 3 < kWidth; ++x) {
      if (!(map.At(x, y, 0) == 255 && map.At(x, y, 1) == 255 && map.At(x, y, 2) == 0)) continue;
      ++coast;
      bool land = false, sea = false;
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          (LandAt(channel, x + dx, y + dy) ? land : sea) = true;
        }
      }
      on_edge += land && sea;
    }
  }
  EXPECT_GT(coast, 1000u);
  EXPECT_GE(on_edge, coast * 95 / 100) << on_edge << " of " << coast;

  for (const char* name : {"pass-channel-1.tif", "pass-channel-2.tif", "pass-channel-3.tif"}) {
    SCOPED_TRACE(name);
    const TProcessRun info = RunProcess({{GDALINFO_EXE, (dir / name).string()}, {}, {}});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_NE(info.Out.find("SATELLITE=METEOR-M2 3"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("START=2024-03-01 06:37:20 UTC"), std::string::npos) << info.Out;
    EXPECT_NE(info.Out.find("NoData Value=0"), std::string::npos) << info.Out;
  }
}

}  // namespace
}  // namespace pellmark::test
