// The tracker's overlay with its map: the pass found again to the second from the element
// files and the station, the map drawn into both fields, the geometry in the describing files,
// and an overlay without a map, saying why, when the orbit is not at hand.
#include <gtest/gtest.h>

#include "orbelin/Overlay.hpp"
#include "orbelin/PassFiles.hpp"
#include "orbelin/PassGeometry.hpp"
#include "passlist/PassList.hpp"
#include "settings/OrbelinInfo.hpp"
#include "support/ElementSets.hpp"
#include "support/TempDir.hpp"

namespace pellmark::orbelin {
namespace {

const std::string& kTle = test::kNoaa19Elements;

class OrbelinMap : public ::testing::Test {
 protected:
  // FindPassGeometry is handed only the pass, the year and the store, so the element file and the
  // station have to be reachable through the registry before a test body runs.
  void SetUp() override {
    test::WriteFile(dir_ / "noaa.tle", kTle);
    store_.Update([&](settings::RegistryDocument& d) {
      settings::SetTrackerElementFiles(d, {(dir_ / "noaa.tle").string()});
      settings::SetTrackerStation(d, {48.1, 11.6, 500, 0});
    });
  }
  // Must stay declared ahead of store_: members are initialised in declaration order, and store_
  // takes its path from this folder.
  test::TempDir dir_;
  settings::RegistryStore store_{dir_ / "registry.reg"};
};

TEST_F(OrbelinMap, TheYearOfAPass) {
  const orbit::TUtcTime now = orbit::TUtcTime::FromCalendar(2026, 1, 10);
  // The dated line's last eight digits, 03010904, match the id, so its first four give 2003
  // although the clock says 2026. The undated line has another key and adds nothing.
  EXPECT_EQ(PassYear({"06151230 S 15 NOAA 14", "200303010904 S 16 NOAA 19"}, "03010904", now), 2003);
  EXPECT_EQ(PassYear({}, "01091200", now), 2026);  // the day before
  EXPECT_EQ(PassYear({}, "01101800", now), 2026);  // hours ahead (a clock off, a zone) is this year
  EXPECT_EQ(PassYear({}, "06151230", now), 2025);  // months ahead: last year's
}

TEST_F(OrbelinMap, TheMapIsDrawnFromThePassFoundToTheSecond) {
  const passlist::TPassDetails pass = passlist::ParsePassLine("03010904 S 16 NOAA 19");
  std::string reason;
  const std::optional<TPassGeometry> geometry = FindPassGeometry(pass, 2024, store_, reason);
  ASSERT_TRUE(geometry) << reason;
  EXPECT_TRUE(geometry->StartPredicted);
  // The list's key stops at the minute, 09:04, so the predicted start has to fall from 09:04:00 up
  // to, but not including, 09:05:00.
  const double minute = orbit::TUtcTime::FromCalendar(2024, 3, 1, 9, 4).UnixSeconds();
  EXPECT_GE(geometry->Start, minute);
  EXPECT_LT(geometry->Start, minute + 60);

  const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  const std::vector<std::string> names = WritePassFiles(dir_.Path(), pass, {&*geometry, ""}, &data);
  // WritePassFiles returns the names as text, data, bitmap, so index 1 is the data file.
  const std::string dat = test::ReadFile(dir_ / names[1]);
  EXPECT_NE(dat.find("Map=coast,borders,grid\n"), std::string::npos) << dat;
  EXPECT_NE(dat.find("PassStart=" + orbit::TUtcTime::FromUnixSeconds(geometry->Start).Text() + "\n"),
            std::string::npos);
  EXPECT_NE(dat.find("StartFrom=prediction\n"), std::string::npos);
  EXPECT_NE(dat.find("ElementSet=33591 2024-03-01 12:00:00\n"), std::string::npos);

  const maps::TAptGeometry scan(geometry->Position, geometry->Start, OverlayLines(pass), 8);
  const TCanvas canvas = DrawOverlay(pass, {&data, &scan});
  // coast[0] counts coast pixels in field A and coast[1] those in field B; outside counts pixels
  // of any map colour in neither field.
  size_t coast[2] = {0, 0}, outside = 0;
  for (int y = 0; y < canvas.Height; ++y) {
    for (int x = 0; x < canvas.Width; ++x) {
      const uint8_t v = canvas.At(x, y);
      // Captions and minute marks have colours of their own and are passed over here, so only the
      // map is measured.
      if (v != kCoast && v != kBorder && v != kGrid) continue;
      const bool in_a = x >= kImageAColumn && x < kImageAColumn + kImageColumns;
      const bool in_b = x >= kImageBColumn && x < kImageBColumn + kImageColumns;
      if (v == kCoast && (in_a || in_b)) ++coast[in_b ? 1 : 0];
      outside += !in_a && !in_b;
    }
  }
  EXPECT_GT(coast[0], 5000u);  // Scandinavia to Africa
  // Both fields show the same ground, so whatever covers the coast in one must cover it equally in
  // the other.
  EXPECT_EQ(coast[0], coast[1]);
  EXPECT_EQ(outside, 0u);
}

TEST_F(OrbelinMap, WithoutElementSetsTheOverlaySaysWhyThereIsNoMap) {
  settings::RegistryStore empty(dir_ / "empty.reg");
  std::string reason;
  const passlist::TPassDetails pass = passlist::ParsePassLine("03010904 S 16 NOAA 19");
  EXPECT_FALSE(FindPassGeometry(pass, 2024, empty, reason));
  EXPECT_NE(reason.find("no element files"), std::string::npos);
  // This store does have an element file, but for NOAA 19 only, so the search gets further than
  // with the empty store and fails for a different reason, which replaces the first in the same
  // string.
  EXPECT_FALSE(FindPassGeometry(passlist::ParsePassLine("03010904 S 16 NOAA 15"), 2024, store_, reason));
  EXPECT_NE(reason.find("no element set for NOAA 15"), std::string::npos);
  // The pass is still the NOAA 19 one while the reason speaks of NOAA 15: the data file quotes the
  // reason it is given and does not work one out from the pass.
  const std::string dat = PassDataFile(pass, {nullptr, reason});
  EXPECT_NE(dat.find("Map=none (no element set for NOAA 15"), std::string::npos) << dat;
}

}  // namespace
}  // namespace pellmark::orbelin
