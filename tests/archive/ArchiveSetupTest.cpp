// The archive's set-up as any front end calls it: the window's settings read and never
// written, and where the passes and the maps come from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveSetup.hpp"
#include "batch/MainCore.hpp"
#include "core/CommaText.hpp"
#include "support/ElementSets.hpp"
#include "support/TempDir.hpp"

namespace pellmark::archive {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

platform::TimeZoneInformation Zone(platform::TimeZoneState state) {
  platform::TimeZoneInformation zone;
  zone.state = state;
  zone.bias = 300;
  zone.daylightBias = -60;
  return zone;
}

// The values as the window writes them (and an operator may type them, in any case), read
// under the program's own key only; the store is left byte for byte.
TEST(ArchiveSetup, ReadsTheWindowsSettingsAndWritesNothing) {
  const test::TempDir dir;
  const fs::path elements = test::WriteFile(dir.Path() / "weather.txt", test::kNoaa19Elements);
  const std::string text =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n"
      "\"paramlist\"=\"\\\"S C1\\\",\\\"N C1 P:eq\\\"\"\n\"UseLocalTime\"=dword:00000001\n"
      "\"PROCESSBITMAPS\"=dword:00000001\n\n"
      "[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n\"ResultsPath\"=\"" +
      dir.Path().string() + "/results/\"\n\"StationLatitude\"=\"40.7\"\n\"StationLongitude\"=\"-74\"\n" +
      "\"StationHeight\"=\"10\"\n\"MinElevation\"=\"5\"\n\"ElementFileCount\"=dword:00000001\n" +
      "\"ElementFile1\"=\"" + elements.string() + "\"\n";
  const fs::path path = test::WriteFile(dir.Path() / "registry.reg", text);
  const settings::RegistryStore store(path.string());

  const TStoredSettings stored = ReadStoredSettings(store, "pellmark");
  EXPECT_EQ(stored.DecoderParams, (std::vector<std::string>{"S C1", "N C1 P:eq"}));
  EXPECT_TRUE(stored.UseLocalTime);
  EXPECT_TRUE(stored.ProcessBitmaps);
  EXPECT_EQ(stored.TrackerPassList, dir.Path().string() + "/results/PassList.txt");
  ASSERT_TRUE(stored.Station);
  EXPECT_DOUBLE_EQ(stored.Station->LatitudeDeg, 40.7);
  EXPECT_EQ(stored.ElementFiles, std::vector<std::string>{elements.string()});

  // Another name of the program has settings of its own: none stored yet, the window's defaults.
  const TStoredSettings other = ReadStoredSettings(store, "pellmark-copy");
  EXPECT_EQ(other.DecoderParams, core::ReadCommaText(batch::kDefaultParamList));
  EXPECT_FALSE(other.UseLocalTime);
  EXPECT_FALSE(other.ProcessBitmaps);

  // "Use local time" moves names by the zone's offset in force; the front end's part stays.
  TArchiveRequest request;
  request.Settings.Source = "/in";
  request.Settings.Run.Products = "thermal";
  std::vector<std::string> notes;
  const TArchiveSetup daylight(request, stored, Zone(platform::TimeZoneState::Daylight), notes);
  EXPECT_EQ(daylight.Settings().OffsetMinutes, 240);
  EXPECT_TRUE(daylight.Settings().UseLocalTime);
  EXPECT_EQ(daylight.Settings().DecoderParams, stored.DecoderParams);
  EXPECT_TRUE(daylight.Settings().ProcessBitmaps);
  EXPECT_GE(daylight.Settings().Jobs, 1u);
  EXPECT_EQ(daylight.Settings().Source, "/in");
  EXPECT_EQ(daylight.Settings().Run.Products, "thermal");
  EXPECT_EQ(
      TArchiveSetup(request, other, Zone(platform::TimeZoneState::Daylight), notes).Settings().OffsetMinutes,
      0);
  EXPECT_EQ(test::ReadFile(path), text);
}

// Pass lists given win; else the tracker's list; else, with its station and element sets, the
// passes those predict; else nothing can be matched and the set-up says what to give. Maps
// need the element sets.
TEST(ArchiveSetup, ThePassesComeFromTheListsTheTrackersListOrThePredictions) {
  const test::TempDir dir;
  const std::string given = test::WriteFile(dir.Path() / "given.txt", "06151230 N 15 NOAA 15\n").string();
  const std::string tracker = test::WriteFile(dir.Path() / "PassList.txt",
                                              "06151230 N 15 NOAA 15\n06151405 S 12 METEOR 3-5\n"
                                              "06161230 N 15 NOAA 15\n")
                                  .string();
  const std::string elements = test::WriteFile(dir.Path() / "weather.txt", test::kNoaa19Elements).string();
  const settings::TTrackerStation station{40.7, -74.0, 10.0, 5.0};
  const std::string missing = (dir.Path() / "nowhere" / "PassList.txt").string();

  struct Case {
    const char* what;
    std::vector<std::string> given;
    std::string tracker_list;
    bool station;
    bool maps;
    int passes;           // in 2024; -1: the year's predictions, many
    const char* refusal;  // the set-up error, when there is one
  };
  const Case cases[] = {
      {"given lists win", {given}, tracker, true, false, 1, nullptr},
      {"the tracker's list", {}, tracker, false, false, 3, nullptr},
      {"the tracker's list before the predictions", {}, tracker, true, false, 3, nullptr},
      {"predicted where the tracker's list is not there", {}, missing, true, false, -1, nullptr},
      {"nothing to match against", {}, "", false, false, 0, "no pass list: give --pass-list FILE"},
      {"maps without element sets", {given}, "", false, true, 0, "--maps needs the tracker's element files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStoredSettings stored;
    stored.TrackerPassList = c.tracker_list;
    if (c.station) {
      stored.Station = station;
      stored.ElementFiles = {elements};
    }
    TArchiveRequest request;
    request.PassLists = c.given;
    request.Maps = c.maps;
    std::vector<std::string> notes;
    if (c.refusal != nullptr) {
      try {
        TArchiveSetup(request, stored, Zone(platform::TimeZoneState::Standard), notes);
        ADD_FAILURE() << "no set-up error";
      } catch (const EArchiveSetupError& error) {
        EXPECT_THAT(error.what(), HasSubstr(c.refusal));
      }
      continue;
    }
    const TArchiveSetup setup(request, stored, Zone(platform::TimeZoneState::Standard), notes);
    setup.Passes().Prepare(2024);
    const int count = setup.Passes().PassesFor(2024).Passes.Count();
    if (c.passes < 0) {
      EXPECT_GT(count, 300);
      EXPECT_THAT(notes, Contains("no pass list: the passes are predicted from the tracker's element sets"));
    } else {
      EXPECT_EQ(count, c.passes);
    }
    EXPECT_EQ(setup.Predicted() != nullptr, c.station);
    EXPECT_EQ(setup.Maps(), nullptr);
  }
}

}  // namespace
}  // namespace pellmark::archive
