#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/SatelliteClasses.hpp"
#include "archive/PredictedPasses.hpp"
#include "support/ElementSets.hpp"

namespace pellmark::archive {
namespace {

const std::string kElements = test::kNoaa19Elements +
                              "OKEAN-O\n"
                              "1 25860U 99039A   24061.25000000  .00000050  00000-0  40000-4 0  9994\n"
                              "2 25860  98.6800  85.2000 0006500  95.0000 265.2000 14.23900000 36007\n"
                              "ISS (ZARYA)\n"
                              "1 25544U 98067A   24061.50000000  .00016717  00000-0  30000-3 0  9996\n"
                              "2 25544  51.6400 200.0000 0005000  90.0000 270.0000 15.50000000440002\n";

TPredictedPasses Passes() {
  orbit::TElementHistory history;
  history.ReadText(kElements, "weather.txt");
  // The message indexes Problems()[0] only when the expectation fails, so the empty list of a good
  // parse is not touched.
  EXPECT_TRUE(history.Problems().empty()) << history.Problems()[0].Text();
  return TPredictedPasses(std::move(history), orbit::TStation{40.7, -74.0, 10.0, 5.0});
}

TEST(PredictedPasses, PassAtTheTimeOfARecordingByClass) {
  const TPredictedPasses passes = Passes();
  const orbit::TUtcTime during = orbit::TUtcTime::FromCalendar(2024, 3, 1, 12, 40);
  const std::optional<passlist::TPassDetails> noaa = passes.PassAt(during, "NOAA");
  ASSERT_TRUE(noaa);
  EXPECT_EQ(noaa->PassId, "03011235");
  EXPECT_EQ(noaa->TimeKey, "03011235");
  EXPECT_EQ(noaa->Satellite, "NOAA 19");
  EXPECT_EQ(noaa->SatClass, analysis::scNOAA);
  EXPECT_FALSE(noaa->Northbound);
  EXPECT_EQ(noaa->Minutes, 10);
  // The name's minute holds the rise (12:35:17): a recording named 12:35 is inside.
  EXPECT_TRUE(passes.PassAt(orbit::TUtcTime::FromCalendar(2024, 3, 1, 12, 35), "NOAA"));
  EXPECT_FALSE(passes.PassAt(orbit::TUtcTime::FromCalendar(2024, 3, 1, 12, 34), "NOAA"));
  EXPECT_FALSE(passes.PassAt(during, "Meteor"));
  EXPECT_FALSE(passes.PassAt(orbit::TUtcTime::FromCalendar(2024, 3, 1, 13, 0), "NOAA"));
  // A year later the model still gives passes from these elements, but they name nothing.
  orbit::TElementHistory history;
  history.ReadText(kElements, "weather.txt");
  const orbit::TUtcTime later = orbit::TUtcTime::FromCalendar(2025, 3, 1);
  const std::vector<orbit::TPass> stale =
      orbit::PredictPasses(*history.Find("NOAA 19"), {40.7, -74.0, 10.0, 5.0}, later, later.PlusDays(1))
          .Passes;
  ASSERT_FALSE(stale.empty());
  EXPECT_FALSE(passes.PassAt(stale[0].Culmination, "NOAA"));
}

// The model runs backwards as readily as forwards: elements of March 2024 give passes of 2023,
// or of 2008, months before NOAA 19 was launched. Only a pass within 30 days of the elements,
// on either side, names a recording.
TEST(PredictedPasses, PassesLongBeforeTheElementsEpochNameNothing) {
  const TPredictedPasses passes = Passes();
  const orbit::TUtcTime epoch = orbit::TUtcTime::FromCalendar(2024, 3, 1, 12, 0);
  const struct {
    orbit::TUtcTime from;
    bool trusted;
  } cases[] = {
      {orbit::TUtcTime::FromCalendar(2008, 6, 1), false},
      {epoch.PlusDays(-365), false},
      {epoch.PlusDays(-32), false},
      {epoch.PlusDays(-29), true},
      {epoch.PlusDays(29), true},
      {epoch.PlusDays(32), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.SecondsSince(epoch) / 86400) + " days from the epoch");
    const std::vector<orbit::TPass> found =
        orbit::PredictPasses(*passes.History().Find("NOAA 19"), {40.7, -74.0, 10.0, 5.0}, c.from,
                             c.from.PlusDays(1))
            .Passes;
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(passes.PassAt(found[0].Culmination, "NOAA").has_value(), c.trusted);
  }
}

// NOAA 19's orbit turned four degrees west: the two satellites cross the sky over the station
// at once, this one higher.
const std::string kNoaa18Beside =
    "NOAA 18\n"
    "1 28654U 05018A   24061.50000000  .00000120  00000-0  88000-4 0  9990\n"
    "2 28654  99.1900 106.3000 0013500 180.5000 179.6000 14.12800000779000\n";

// A recording made while two passes of its class are in progress is the higher one's: that is
// the satellite the antenna heard best.
TEST(PredictedPasses, OfTwoPassesInProgressTheHighestNamesTheRecording) {
  const orbit::TStation station{40.7, -74.0, 10.0, 5.0};
  const orbit::TUtcTime during = orbit::TUtcTime::FromCalendar(2024, 3, 1, 12, 40);
  for (const std::string& elements :
       {kNoaa18Beside + test::kNoaa19Elements, test::kNoaa19Elements + kNoaa18Beside}) {
    orbit::TElementHistory history;
    history.ReadText(elements, "weather.txt");
    ASSERT_TRUE(history.Problems().empty()) << history.Problems()[0].Text();
    // Both in progress, NOAA 19 at 14 degrees at most, the other at 20.
    EXPECT_EQ(orbit::DatedPassListLine(
                  orbit::PassInProgress(*history.Find("NOAA 19"), station, during).Passes.at(0)),
              "202403011235 S 10 NOAA 19");
    EXPECT_EQ(orbit::DatedPassListLine(
                  orbit::PassInProgress(*history.Find("NOAA 18"), station, during).Passes.at(0)),
              "202403011234 S 11 NOAA 18");
    const TPredictedPasses passes(std::move(history), station);
    const std::optional<passlist::TPassDetails> pass = passes.PassAt(during, "NOAA");
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->Satellite, "NOAA 18");
    EXPECT_EQ(pass->PassId, "03011234");
    EXPECT_EQ(pass->Minutes, 11);
  }
}

TEST(PredictedPasses, AYearOfLinesOfTheWeatherSatellitesOnly) {
  const TPredictedPasses passes = Passes();
  const std::vector<std::string> lines = passes.YearLines(2024);
  EXPECT_GT(lines.size(), 300u);  // two satellites, some four passes a day each above 5 degrees
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "202403011235 S 10 NOAA 19"), lines.end());
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("ISS") != l.npos; }),
      0);
  EXPECT_GT(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("OKEAN-O") != l.npos; }),
            0);
  // Only within 30 days of the sets' epoch (1 March): 30 January to 31 March.
  EXPECT_TRUE(lines.front().starts_with("20240130") || lines.front().starts_with("20240131"))
      << lines.front();
  EXPECT_TRUE(lines.back().starts_with("20240331")) << lines.back();
  EXPECT_TRUE(passes.YearLines(2023).empty());
  // A Sich recording takes an Okean pass, as matching does.
  const std::string okean = *std::find_if(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.find("OKEAN-O") != l.npos; });
  const orbit::TUtcTime rise =
      *orbit::TUtcTime::Parse(okean.substr(0, 4) + "-" + okean.substr(4, 2) + "-" + okean.substr(6, 2) + "T" +
                              okean.substr(8, 2) + ":" + okean.substr(10, 2));
  const std::optional<passlist::TPassDetails> sich = passes.PassAt(rise.PlusMinutes(1), "Sich");
  ASSERT_TRUE(sich);
  EXPECT_EQ(sich->Satellite, "OKEAN-O");
}

TEST(PredictedPasses, RecordingMomentInTheRecordingsYear) {
  const platform::LocalDateTime now{2026, 12, 22, 11, 0, 0, 0};
  // The year comes from the argument and the rest from the name, so now, in 2026, does not show in
  // the result.
  EXPECT_EQ(RecordingMoment("/a/2003/03010832.wav", 2003, 0, now),
            orbit::TUtcTime::FromCalendar(2003, 3, 1, 8, 32));
  // The offset of 1 is in minutes: 23:59 on 31 December 2003 becomes 0:00 on 1 January 2004, so
  // the year can move past the one given.
  EXPECT_EQ(RecordingMoment("/a/12312359.wav", 2003, 1, now),
            orbit::TUtcTime::FromCalendar(2004, 1, 1, 0, 0));
}

}  // namespace
}  // namespace pellmark::archive
