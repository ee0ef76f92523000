#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/ExitStatus.hpp"
#include "orbelin/OrbitCommands.hpp"
#include "orbelin/PassListWriter.hpp"
#include "settings/OrbelinInfo.hpp"
#include "support/ElementSets.hpp"
#include "support/KilledWriter.hpp"
#include "support/Replacements.hpp"
#include "support/TempDir.hpp"

namespace pellmark::orbelin {
namespace {

const std::string kWeather = test::kNoaa19Elements + test::kMeteorM23Elements +
                             "ISS (ZARYA)\n"
                             "1 25544U 98067A   24061.50000000  .00016717  00000-0  30000-3 0  9996\n"
                             "2 25544  51.6400 200.0000 0005000  90.0000 270.0000 15.50000000440002\n";

const std::string kDecaying =
    "SL-14 DEB\n"
    "1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718\n"
    "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828\n";

class OrbitCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.Update([&](settings::RegistryDocument& d) {
      d.SetString(settings::kOrbelinKey, "ResultsPath", (dir_ / "results").string() + "/");
    });
    test::WriteFile(dir_ / "results" / "weather.txt", kWeather);
  }

  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunOrbitCommand(args, {store_, out_, err_, orbit::TUtcTime::FromCalendar(2024, 3, 1, 9, 30)});
  }
  std::filesystem::path PassList() const { return dir_ / "results" / "PassList.txt"; }

  test::TempDir dir_;
  settings::RegistryStore store_{dir_ / "registry.reg"};
  std::ostringstream out_, err_;
};

TEST_F(OrbitCommands, StationValuesMayBeNegativeAndAreCheckedBeforeStoring) {
  test::TReplacementCount replacements(store_.Path());
  EXPECT_EQ(Run({"--station", "40.7", "-74.0"}), exitstatus::kOk) << err_.str();
  EXPECT_EQ(replacements.Count(), 1);  // the station's four values in one write of the store
  std::optional<settings::TTrackerStation> station = settings::GetTrackerStation(store_.Read());
  ASSERT_TRUE(station);
  EXPECT_EQ(station->LatitudeDeg, 40.7);
  EXPECT_EQ(station->LongitudeDeg, -74.0);
  EXPECT_EQ(station->HeightM, 0.0);
  EXPECT_EQ(Run({"--station", "-33.9", "151.2", "-12.5", "--min-elevation", "10"}), exitstatus::kOk);
  EXPECT_EQ(Run({"--min-elevation", "7.5"}), exitstatus::kOk);
  station = settings::GetTrackerStation(store_.Read());
  EXPECT_EQ(station->HeightM, -12.5);
  EXPECT_EQ(station->MinElevationDeg, 7.5);

  struct TBad {
    std::vector<std::string> Args;
    std::string Message;
  };
  const TBad bad[] = {
      {{"--station", "91", "0"}, "the station's latitude 91 is outside -90 to 90 degrees; nothing stored"},
      {{"--station", "0", "-181"}, "longitude -181 is outside -180 to 180"},
      {{"--station", "0", "0", "10000"}, "height 10000 m is outside -500 to 9000 m"},
      {{"--station", "10", "20", "--min-elevation", "-1"}, "minimum elevation -1 is outside 0 to 90"},
      {{"--station", "north", "20"}, "--station: latitude \"north\" is not a number"},
      {{"--station", "10"}, "--station wants LAT LON [HEIGHT_M]"},
      {{"--predict", "--days", "0"}, "--days: \"0\" is not a whole number of days from 1 to 366"},
      {{"--predict", "--from", "2024-02-30"}, "--from: \"2024-02-30\" is not a date"},
      {{"--passes-at", "2024-03-01"}, "is not a time YYYY-MM-DDThh:mm[:ss] (UTC)"},
      {{"--tle"}, "--tle wants one or more element files"},
      {{"--days", "2"}, "--from, --days and --stale-elements go with --predict"},
      {{"--stale-elements"}, "--from, --days and --stale-elements go with --predict"},
      {{"--predict", "--from", "9999-12-31", "--days", "2"},
       "run past 9999-12-31, the last date a pass list"},
  };
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Message);
    EXPECT_EQ(Run(b.Args), exitstatus::kUsage);
    EXPECT_NE(err_.str().find(b.Message), std::string::npos) << err_.str();
  }
  EXPECT_EQ(settings::GetTrackerStation(store_.Read())->LatitudeDeg, -33.9);  // unchanged by the refusals
}

TEST_F(OrbitCommands, PredictMergesIntoThePassListKeepingEveryLine) {
  ASSERT_EQ(Run({"--station", "40.7", "-74.0", "10", "--min-elevation", "5"}), exitstatus::kOk);
  ASSERT_EQ(Run({"--tle", "weather.txt"}), exitstatus::kOk) << err_.str();
  test::WriteFile(PassList(), "06151230 S 15 NOAA 14\r\n202403011235 s 10 noaa 19\r\n");
  ASSERT_EQ(Run({"--predict", "--from", "2024-03-01"}), exitstatus::kOk) << err_.str();
  const std::vector<std::string> lines = test::SplitLines(test::ReadFile(PassList()));
  // Ten passes of the two weather satellites (the station is not one: it has no class);
  // the user's lines stay, the one the prediction repeats is held once.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "06151230 S 15 NOAA 14\r");
  EXPECT_EQ(lines[1], "202403010012 N 13 NOAA 19\r");
  EXPECT_EQ(lines[2], "202403010103 N 8 METEOR-M2 3\r");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "202403011235 s 10 noaa 19\r"), lines.end());
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("ISS") != l.npos; }),
      0);
  EXPECT_NE(out_.str().find(
                "202403011414 S 14 NOAA 19  (highest 72.8 degrees; element set of 2024-03-01 12:00 UTC, "
                "age 0.1 days)"),
            std::string::npos)
      << out_.str();
  // The same prediction again adds nothing; a named satellite is predicted even without a class.
  ASSERT_EQ(Run({"--predict", "--from", "2024-03-01"}), exitstatus::kOk);
  EXPECT_NE(out_.str().find("0 new line(s), 11 in"), std::string::npos) << out_.str();
  ASSERT_EQ(Run({"--predict", "--from", "2024-03-01", "--satellite", "iss (zarya)", "--days", "2"}),
            exitstatus::kOk);
  EXPECT_GT(test::SplitLines(test::ReadFile(PassList())).size(), 11u);
}

// A results path stored without its final separator names a file of the folder the list is
// in: the controller and the decoder read it there, so the prediction writes it there.
TEST_F(OrbitCommands, PredictWritesTheListWhereTheControllerReadsIt) {
  store_.Update([&](settings::RegistryDocument& d) {
    d.SetString(settings::kOrbelinKey, "ResultsPath", (dir_ / "results" / "sub").string());
  });
  ASSERT_EQ(Run({"--station", "40.7", "-74.0", "10"}), exitstatus::kOk);
  ASSERT_EQ(Run({"--tle", (dir_ / "results" / "weather.txt").string()}), exitstatus::kOk) << err_.str();
  ASSERT_EQ(Run({"--predict", "--from", "2024-03-01"}), exitstatus::kOk) << err_.str();
  EXPECT_EQ(settings::TrackerPassListPath(store_), PassList().string());
  EXPECT_FALSE(test::SplitLines(test::ReadFile(PassList())).empty());
}

TEST_F(OrbitCommands, FaultsLeaveThePassListAsItWas) {
  ASSERT_EQ(Run({"--station", "40.7", "-74.0"}), exitstatus::kOk);
  EXPECT_EQ(Run({"--predict"}), exitstatus::kError);
  EXPECT_NE(err_.str().find("no element files are set: orbelin --tle FILE... first"), std::string::npos);
  ASSERT_EQ(Run({"--tle", "weather.txt", (dir_ / "decay.tle").string()}),
            exitstatus::kError);  // missing file
  EXPECT_NE(err_.str().find("decay.tle: cannot be read"), std::string::npos) << err_.str();
  test::WriteFile(dir_ / "decay.tle", kDecaying);
  ASSERT_EQ(Run({"--tle", "weather.txt", (dir_ / "decay.tle").string()}), exitstatus::kOk) << err_.str();
  const std::string before = "06151230 S 15 NOAA 14\r\n";
  test::WriteFile(PassList(), before);

  // A decayed orbit.
  EXPECT_EQ(Run({"--predict", "--from", "2006-06-19", "--satellite", "SL-14 DEB"}), exitstatus::kError);
  EXPECT_NE(err_.str().find("error: SL-14 DEB: the orbit has decayed by 2006-06-19"), std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("PassList.txt left as it was"), std::string::npos);
  // An unknown satellite.
  EXPECT_EQ(Run({"--predict", "--satellite", "NOAA 20"}), exitstatus::kError);
  EXPECT_NE(err_.str().find("no element set for \"NOAA 20\""), std::string::npos);
  // An element file that went bad after it was stored: each fault by file and line.
  test::WriteFile(dir_ / "results" / "weather.txt", kWeather.substr(0, 100) + "x" + kWeather.substr(101));
  EXPECT_EQ(Run({"--predict", "--from", "2024-03-01"}), exitstatus::kError);
  EXPECT_NE(err_.str().find("weather.txt:3: "), std::string::npos) << err_.str();
  test::WriteFile(dir_ / "results" / "weather.txt", kWeather);
  // Old elements, asked for.
  EXPECT_EQ(Run({"--predict", "--from", "2024-06-01", "--satellite", "NOAA 19", "--stale-elements"}),
            exitstatus::kOk);
  EXPECT_NE(err_.str().find("warning: NOAA 19: the nearest element set (epoch 2024-03-01 12:00:00 UTC) is"),
            std::string::npos);
  const std::string with_june = test::ReadFile(PassList());
  // A results folder that cannot be written.
  if (geteuid() != 0) {
    chmod((dir_ / "results").c_str(), 0555);
    EXPECT_EQ(Run({"--predict", "--from", "2024-03-02"}), exitstatus::kError);
    chmod((dir_ / "results").c_str(), 0755);
    EXPECT_NE(err_.str().find("the pass list is left as it was"), std::string::npos) << err_.str();
    EXPECT_EQ(test::ReadFile(PassList()), with_june);
  }
  std::filesystem::remove_all(dir_ / "gone");
  store_.Update([&](settings::RegistryDocument& d) {
    d.SetString(settings::kOrbelinKey, "ResultsPath", (dir_ / "gone").string() + "/");
  });
  EXPECT_EQ(
      Run({"--predict", "--from", "2024-03-02", "--satellite", (dir_ / "results" / "weather.txt").string()}),
      exitstatus::kError);
}

// Predicted lines stay in the pass list for good: element sets far from the days asked for
// are refused (saying how far) unless the user takes them, and beyond the model's reach
// always. The pass list is left as it was by every refusal.
TEST_F(OrbitCommands, ElementSetsFarFromTheDaysAreRefusedUnlessAskedFor) {
  ASSERT_EQ(Run({"--station", "40.7", "-74.0", "10", "--min-elevation", "5", "--tle", "weather.txt"}),
            exitstatus::kOk);
  const std::string before = "06151230 S 15 NOAA 14\r\n";
  test::WriteFile(PassList(), before);
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string Message;  // on stderr
  };
  const std::string noaa = "NOAA 19: the nearest element set (epoch 2024-03-01 12:00:00 UTC) is ";
  const TCase cases[] = {
      // The last day ends 30.5 days after the epoch.
      {{"--from", "2024-03-31"},
       exitstatus::kError,
       noaa + "30.5 days from 2024-04-01, more than 30: nothing predicted"},
      {{"--from", "2024-01-29", "--days", "2"},
       exitstatus::kError,
       noaa + "32.5 days from 2024-01-29, more than 30"},
      {{"--from", "2025-03-01", "--stale-elements"},
       exitstatus::kError,
       noaa + "365.5 days from 2025-03-02, more than the orbit model reaches (365 days) even with "
              "--stale-elements"},
      {{"--from", "5000-06-15"},
       exitstatus::kError,
       noaa + "1087067.5 days from 5000-06-16, more than the orbit"},
      {{"--from", "5000-06-15", "--stale-elements"}, exitstatus::kError, "more than the orbit model reaches"},
      {{"--from", "9999-12-31", "--stale-elements"}, exitstatus::kError, "days from 10000-01-01, more than"},
      // Within 30 days: no refusal and no warning.
      {{"--from", "2024-03-30"}, exitstatus::kOk, ""},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"--predict", "--satellite", "NOAA 19"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    SCOPED_TRACE(args[4]);
    EXPECT_EQ(Run(args), c.Status) << err_.str();
    if (c.Status == exitstatus::kOk) {
      EXPECT_EQ(err_.str(), "");
      continue;
    }
    EXPECT_TRUE(err_.str().starts_with("orbelin: error: NOAA 19: ")) << err_.str();
    EXPECT_NE(err_.str().find(c.Message), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("PassList.txt left as it was"), std::string::npos);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(test::ReadFile(PassList()), before);
  }
}

// A prediction killed while it writes the pass list leaves its temporary; the list stays as it
// was, and the next prediction removes the leftover and nothing else.
TEST_F(OrbitCommands, TheNextPredictionRemovesWhatAKilledOneLeft) {
  ASSERT_EQ(Run({"--station", "40.7", "-74.0", "10", "--min-elevation", "5", "--tle", "weather.txt"}),
            exitstatus::kOk);
  const std::string before = "06151230 S 15 NOAA 14\r\n";
  test::WriteFile(PassList(), before);
  test::WriteFile(dir_ / "results" / ".PassList.txt.notes", "the user's");
  std::vector<std::string> many;
  for (int minute = 0; minute < 500; ++minute) {
    char line[32];
    std::snprintf(line, sizeof line, "20240301%02d%02d S 10 NOAA 19", minute / 60, minute % 60);
    many.push_back(line);
  }
  test::RunKilledMidWrite([&] { MergePassList(PassList(), many); });
  ASSERT_EQ(test::HiddenNames(dir_ / "results").size(), 2u);
  EXPECT_EQ(test::ReadFile(PassList()), before);

  ASSERT_EQ(Run({"--predict", "--from", "2024-03-01"}), exitstatus::kOk) << err_.str();
  EXPECT_EQ(test::HiddenNames(dir_ / "results"), std::vector<std::string>{".PassList.txt.notes"});
  EXPECT_EQ(test::ReadFile(dir_ / "results" / ".PassList.txt.notes"), "the user's");
  EXPECT_EQ(test::SplitLines(test::ReadFile(PassList())).size(), 11u);
}

TEST_F(OrbitCommands, PassesAtPrintsThePassesInProgress) {
  ASSERT_EQ(Run({"--station", "40.7", "-74.0", "10", "--min-elevation", "5", "--tle", "weather.txt"}),
            exitstatus::kOk);
  ASSERT_EQ(Run({"--passes-at", "2024-03-01T12:40"}), exitstatus::kOk) << err_.str();
  EXPECT_EQ(
      out_.str(),
      "202403011235 S 10 NOAA 19\trise=2024-03-01T12:35:17Z\tset=2024-03-01T12:44:34Z\tmax_elevation=14.2"
      "\telement_epoch=2024-03-01T12:00:00Z\telement_age_days=0.03\n");
  ASSERT_EQ(Run({"--passes-at", "2024-03-01T12:34:00"}), exitstatus::kOk);
  EXPECT_EQ(out_.str(), "");
}

// A look at one moment warns of element sets more than 30 days from it, and refuses, as
// --predict does, those beyond the model's reach: their passes are anywhere along the orbit.
TEST_F(OrbitCommands, PassesAtRefusesElementSetsBeyondTheModelsReach) {
  ASSERT_EQ(Run({"--station", "40.7", "-74.0", "10", "--min-elevation", "5", "--tle", "weather.txt"}),
            exitstatus::kOk);
  const std::string noaa = "NOAA 19: the nearest element set (epoch 2024-03-01 12:00:00 UTC) is ";
  struct TCase {
    const char* At;
    int Status;
    std::string Err;
    const char* Out;  // its start
  };
  const TCase cases[] = {
      {"2024-04-10T00:40", exitstatus::kOk,
       "orbelin: warning: " + noaa +
           "39.5 days from 2024-04-10, more than 30: its passes may be minutes off\n",
       "202404100031 N 13 NOAA 19\trise="},
      {"2025-08-01T00:50", exitstatus::kError,
       "orbelin: error: " + noaa +
           "517.5 days from 2025-08-01, more than the orbit model reaches (365 days): nothing predicted\n",
       ""},
      {"5000-06-15T12:00", exitstatus::kError,
       "orbelin: error: " + noaa +
           "1087067.0 days from 5000-06-15, more than the orbit model reaches (365 days): nothing "
           "predicted\n",
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.At);
    EXPECT_EQ(Run({"--passes-at", c.At, "--satellite", "NOAA 19"}), c.Status);
    EXPECT_EQ(err_.str(), c.Err);
    EXPECT_TRUE(out_.str().starts_with(c.Out)) << out_.str();
    if (c.Status != exitstatus::kOk) {
      EXPECT_EQ(out_.str(), "");
    }
  }
}

}  // namespace
}  // namespace pellmark::orbelin
