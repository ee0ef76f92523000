#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orbit/PassPrediction.hpp"
#include "support/ElementSets.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::orbit {
namespace {

const std::string kTwoSatellites = test::kNoaa19Elements + test::kMeteorM23Elements;

// Times are Unix seconds and the elevation is in degrees, as the script prints them, so a TPass
// has to be converted before the two are compared.
struct TOraclePass {
  std::string Satellite;
  double Rise, Culmination, Set, MaxElevation;
};

// A day of passes from skyfield (built-in timescale: nothing is downloaded), computed now.
std::vector<TOraclePass> SkyfieldPasses(const std::filesystem::path& tle, const TStation& s, TUtcTime from,
                                        TUtcTime to) {
  char numbers[256];
  // The script takes its arguments by position, so this order is part of the agreement with it.
  // The values are printed into one string and split at the blanks into separate arguments.
  std::snprintf(numbers, sizeof numbers, "%.6f %.6f %.3f %.3f %.3f %.3f", s.LatitudeDeg, s.LongitudeDeg,
                s.HeightM, s.MinElevationDeg, from.UnixSeconds(), to.UnixSeconds());
  std::vector<std::string> args = {"/usr/bin/python3", PELLMARK_SKYFIELD_SCRIPT, tle.string()};
  std::istringstream split(numbers);
  for (std::string word; split >> word;) args.push_back(word);
  const test::TProcessRun run = test::RunProcess({args, {}, {}});
  // An ASSERT cannot be used in a function that returns a value. After a failure the parsing goes
  // on with whatever was printed.
  EXPECT_EQ(run.ExitCode, 0) << "the skyfield oracle failed (python3-skyfield installed?): " << run.Err;
  std::vector<TOraclePass> passes;
  for (const std::string& line : test::SplitLines(run.Out)) {
    std::istringstream fields(line);
    TOraclePass p;
    // The name ends at a tab because it contains blanks itself: reading with >> would stop after
    // "NOAA".
    std::getline(fields, p.Satellite, '\t');
    fields >> p.Rise >> p.Culmination >> p.Set >> p.MaxElevation;
    passes.push_back(p);
  }
  return passes;
}

TEST(PassPrediction, ADayOfTwoSatellitesAgreesWithSkyfield) {
  test::TempDir dir;
  const auto tle = test::WriteFile(dir / "sats.tle", kTwoSatellites);
  TElementHistory history;
  ASSERT_TRUE(history.ReadFile(tle));
  const TUtcTime from = TUtcTime::FromCalendar(2024, 3, 1), to = from.PlusDays(1);
  for (const TStation& station : {TStation{40.7, -74.0, 10.0, 5.0}, TStation{-33.9, 151.2, 50.0, 0.0},
                                  TStation{51.5, -0.1, 20.0, 30.0}}) {
    SCOPED_TRACE(station.LatitudeDeg);
    const std::vector<TOraclePass> oracle = SkyfieldPasses(tle, station, from, to);
    std::map<std::string, std::vector<TPass>> ours;
    for (const TSatelliteHistory& satellite : history.Satellites()) {
      const TSatellitePrediction prediction = PredictPasses(satellite, station, from, to);
      EXPECT_EQ(prediction.Error, "");
      EXPECT_EQ(prediction.Warning, "");
      // Keyed by the name from the history, which must equal the script's spelling to the letter;
      // otherwise the lookup below makes an empty list and the pass counts as not found.
      ours[satellite.Name] = prediction.Passes;
    }
    size_t matched = 0;
    double worst_edge = 0, worst_elevation = 0;
    for (const TOraclePass& o : oracle) {
      SCOPED_TRACE(o.Satellite + " rising at " + TUtcTime::FromUnixSeconds(o.Rise).Text());
      const TPass* found = nullptr;
      // Passes are paired by their rise. Five minutes is wide enough for a poor prediction to be
      // paired and then fail on the limits below, yet far less than the orbit of more than an hour
      // and a half between two passes.
      for (const TPass& p : ours[o.Satellite])
        if (std::fabs(p.Rise.UnixSeconds() - o.Rise) < 300) found = &p;
      // The pointer is used from here on, so a missing pass has to stop the test.
      ASSERT_NE(found, nullptr) << "pass not found";
      EXPECT_NEAR(found->Rise.UnixSeconds(), o.Rise, 30.0);
      EXPECT_NEAR(found->Set.UnixSeconds(), o.Set, 30.0);
      EXPECT_NEAR(found->MaxElevationDeg, o.MaxElevation, 0.2);
      // Minutes are rounded up: a pass of 601 seconds counts as 11.
      EXPECT_EQ(found->Minutes,
                static_cast<int>(std::ceil((found->Set.UnixSeconds() - found->Rise.UnixSeconds()) / 60)));
      worst_edge = std::max({worst_edge, std::fabs(found->Rise.UnixSeconds() - o.Rise),
                             std::fabs(found->Set.UnixSeconds() - o.Set)});
      worst_elevation = std::max(worst_elevation, std::fabs(found->MaxElevationDeg - o.MaxElevation));
      ++matched;
    }
    size_t predicted = 0;
    for (const auto& [name, passes] : ours) predicted += passes.size();
    // The loop shows that each of the script's passes was predicted; the equal totals then leave
    // no room for extra ones.
    EXPECT_EQ(predicted, oracle.size()) << "passes that skyfield does not see";
    // Guards against a day without passes, on which the loop would have nothing to check. The
    // station with a 30° minimum sees fewer, so it needs only 2.
    EXPECT_GE(matched, station.MinElevationDeg < 10 ? 6u : 2u);
    std::printf("%zu passes, rise and set within %.2f s, maximum elevation within %.4f degrees\n", matched,
                worst_edge, worst_elevation);
  }
}

TEST(PassPrediction, PassInProgressAndDirection) {
  TElementHistory history;
  history.ReadText(kTwoSatellites, "sats.tle");
  const TSatelliteHistory& noaa = *history.Find("NOAA 19");
  const TStation station{40.7, -74.0, 10.0, 5.0};
  const TUtcTime from = TUtcTime::FromCalendar(2024, 3, 1);
  const std::vector<TPass> passes = PredictPasses(noaa, station, from, from.PlusDays(1)).Passes;
  // The end of the test uses the first two passes, and both directions have to occur among them
  // all.
  ASSERT_GE(passes.size(), 3u);
  bool north = false, south = false;
  for (const TPass& pass : passes) {
    (pass.Northbound ? north : south) = true;
    // Culmination lies inside the pass, so the search has to go back to the rise and on to the
    // set, and must land on the same two instants as the day's search.
    const TSatellitePrediction during = PassInProgress(noaa, station, pass.Culmination);
    ASSERT_EQ(during.Passes.size(), 1u);
    EXPECT_NEAR(during.Passes[0].Rise.SecondsSince(pass.Rise), 0, 0.1);
    EXPECT_NEAR(during.Passes[0].Set.SecondsSince(pass.Set), 0, 0.1);
    // One second beyond the set is ten times the tolerance above, and already no pass is in
    // progress.
    EXPECT_TRUE(PassInProgress(noaa, station, pass.Set.PlusSeconds(1)).Passes.empty());
    // Element age at culmination: the set's epoch is noon of 1 March.
    EXPECT_NEAR(pass.ElementAgeDays,
                pass.Culmination.SecondsSince(TUtcTime::FromCalendar(2024, 3, 1, 12)) / 86400, 1e-9);
  }
  // A sun-synchronous orbit crosses the station both ways in a day.
  EXPECT_TRUE(north && south);
  // A window that starts inside a pass leaves that pass to the window before.
  const TSatellitePrediction later = PredictPasses(noaa, station, passes[0].Culmination, from.PlusDays(1));
  // Only the pass already under way is lost, so the new first pass is the old second.
  ASSERT_EQ(later.Passes.size(), passes.size() - 1);
  EXPECT_NEAR(later.Passes[0].Rise.SecondsSince(passes[1].Rise), 0, 0.1);
}

TEST(PassPrediction, OldElementsWarnAndADecayedOrbitIsAnError) {
  TElementHistory history;
  history.ReadText(kTwoSatellites, "sats.tle");
  const TStation station{40.7, -74.0, 10.0, 5.0};
  const TUtcTime april = TUtcTime::FromCalendar(2024, 4, 15);
  // The age in the warning belongs to the end of the window: from noon on 1 March to midnight at
  // the start of 16 April is 46 - 0.5 = 45.5 days.
  const TSatellitePrediction old = PredictPasses(*history.Find("NOAA 19"), station, april, april.PlusDays(1));
  EXPECT_EQ(
      old.Warning,
      "NOAA 19: the nearest element set (epoch 2024-03-01 12:00:00 UTC) is 45.5 days from 2024-04-16, more "
      "than 30: its passes may be minutes off");
  // Old elements bring a warning but do not hold back the passes.
  EXPECT_FALSE(old.Passes.empty());

  // The published verification set of a rocket body in its last stage of decay: lost within hours.
  history.ReadText(
      "SL-14 DEB\n"
      "1 29141U 85108AA  06170.26783845  .99999999  00000-0  13519-0 0   718\n"
      "2 29141  82.4288 273.4882 0015848 277.2124  83.9133 15.93343074  6828\n",
      "decay.tle");
  // The set has to be read without complaint, so that the error below can come only from the
  // prediction.
  ASSERT_TRUE(history.Problems().empty());
  const TUtcTime epoch = history.Find("SL-14 DEB")->Sets[0].Epoch;
  // The window starts at the epoch itself, day 170 of 2006, which is 19 June, the date that the
  // message must give.
  const TSatellitePrediction decayed =
      PredictPasses(*history.Find("SL-14 DEB"), station, epoch, epoch.PlusDays(1));
  EXPECT_NE(decayed.Error.find("SL-14 DEB: the orbit has decayed by 2006-06-19"), std::string::npos)
      << decayed.Error;
}

// Far from its epoch the drag terms take any orbit down; past that point the model's polynomial
// would lift it again, and it must not: every later date is decayed too, however far.
TEST(PassPrediction, AnOrbitDecayedLongAgoStaysDecayed) {
  TElementHistory history;
  history.ReadText(test::kNoaa19Elements, "noaa19.tle");
  const TStation station{40.7, -74.0, 10.0, 5.0};
  for (const int year : {3000, 5000, 7500, 9999}) {
    SCOPED_TRACE(year);
    const TUtcTime from = TUtcTime::FromCalendar(year, 6, 15);
    const TSatellitePrediction far = PredictPasses(*history.Find("NOAA 19"), station, from, from.PlusDays(1));
    EXPECT_TRUE(far.Passes.empty()) << far.Passes.size() << " passes";
    EXPECT_NE(far.Error.find("NOAA 19: the orbit has decayed by " + std::to_string(year) + "-06-15"),
              std::string::npos)
        << far.Error;
  }
}

// The age of the elements over a window is the worst of any moment in it: half-way across a
// gap between two sets, not only at the window's ends.
TEST(PassPrediction, TheWorstElementAgeLooksInsideTheWindow) {
  TElementHistory history;
  // NOAA 19 of 1 March and of 30 May 2024 (the same elements, a later epoch).
  history.ReadText(test::kNoaa19Elements +
                       "NOAA 19\n1 33591U 09005A   24151.50000000  .00000120  00000-0  88000-4 0  9996\n" +
                       test::kNoaa19Line2 + "\n",
                   "noaa19.tle");
  ASSERT_TRUE(history.Problems().empty()) << history.Problems().front().Text();
  const TSatelliteHistory& noaa = *history.Find("NOAA 19");
  ASSERT_EQ(noaa.Sets.size(), 2u);
  const TElementAge across =
      WorstElementAge(noaa, TUtcTime::FromCalendar(2024, 3, 2), TUtcTime::FromCalendar(2024, 5, 29));
  EXPECT_DOUBLE_EQ(across.Days, 45.0);
  EXPECT_EQ(across.At.Text(), "2024-04-15 12:00:00");
  const TElementAge inside =
      WorstElementAge(noaa, TUtcTime::FromCalendar(2024, 3, 2), TUtcTime::FromCalendar(2024, 3, 12));
  EXPECT_DOUBLE_EQ(inside.Days, 10.5);
  EXPECT_EQ(inside.Epoch.Text(), "2024-03-01 12:00:00");
  // The warning names the day whole, whatever its year.
  EXPECT_NE(ElementAgeWarning(noaa, TUtcTime::FromCalendar(9999, 12, 31), TUtcTime::FromCalendar(10000, 1, 1))
                .find(" days from 10000-01-01, more than 30"),
            std::string::npos);
}

// A pass that tops the minimum elevation by a hair is above it for a second or two, far less
// than the search's step: it is still found, at its culmination.
TEST(PassPrediction, APassThatOnlyGrazesTheMinimumIsFound) {
  TElementHistory history;
  history.ReadText(kTwoSatellites, "sats.tle");
  const TSatelliteHistory& noaa = *history.Find("NOAA 19");
  const TUtcTime from = TUtcTime::FromCalendar(2024, 3, 1);
  // The first search uses a 5° minimum to learn the true maximum of each pass, from which the
  // grazing station is then made.
  const std::vector<TPass> passes =
      PredictPasses(noaa, {40.7, -74.0, 10.0, 5.0}, from, from.PlusDays(1)).Passes;
  ASSERT_FALSE(passes.empty());
  for (const TPass& pass : passes) {
    SCOPED_TRACE(pass.Culmination.Text());
    // Same place, but with the minimum a thousandth of a degree under this pass's top, so that
    // only its very tip remains.
    const TStation grazed{40.7, -74.0, 10.0, pass.MaxElevationDeg - 0.001};
    // Higher passes of the day are found too; this one must be among them.
    const TSatellitePrediction found = PredictPasses(noaa, grazed, from, from.PlusDays(1));
    // The rise and set have moved close to the top, so the pass is recognised by its culmination,
    // which does not depend on the minimum.
    const auto same = std::find_if(found.Passes.begin(), found.Passes.end(), [&](const TPass& p) {
      return std::fabs(p.Culmination.SecondsSince(pass.Culmination)) < 60;
    });
    ASSERT_NE(same, found.Passes.end());
    EXPECT_NEAR(same->Culmination.SecondsSince(pass.Culmination), 0, 1.0);
    // Well under a minute, yet the line below expects 1, because part of a minute counts as a
    // whole one.
    EXPECT_LT(same->Set.SecondsSince(same->Rise), 20.0);
    EXPECT_EQ(same->Minutes, 1);
  }
}

// A window lists the passes that rise in it. One that rose before it belongs to the window before,
// whether it is a grazing pass or a long one, and whether the window starts as it rises or after
// its top; a window that opens a moment before a grazing pass rises lists it.
TEST(PassPrediction, AWindowHoldsThePassesThatRiseInItGrazingOrNot) {
  TElementHistory history;
  history.ReadText(kTwoSatellites, "sats.tle");
  const TSatelliteHistory& noaa = *history.Find("NOAA 19");
  const TUtcTime day = TUtcTime::FromCalendar(2024, 3, 1);
  const TStation station{40.7, -74.0, 10.0, 5.0};
  const std::vector<TPass> passes = PredictPasses(noaa, station, day, day.PlusDays(1)).Passes;
  ASSERT_GE(passes.size(), 3u);
  // No pass may rise before the window, and none may be cut into pieces by its start.
  auto check = [](const std::vector<TPass>& listed, TUtcTime from, const TPass& open) {
    for (const TPass& p : listed) {
      EXPECT_GE(p.Rise, from) << p.Rise.Text();
      EXPECT_GT(std::fabs(p.Culmination.SecondsSince(open.Culmination)), 60.0)
          << "the pass of " << open.Culmination.Text() << " listed from " << p.Rise.Text();
    }
  };
  for (size_t i = 0; i + 1 < passes.size(); ++i) {
    const TPass& pass = passes[i];
    SCOPED_TRACE(pass.Culmination.Text());
    const double rising = pass.Culmination.SecondsSince(pass.Rise);
    // Inside a long pass: just after it rose, still climbing (several samples' worth before its
    // top), and after its top.
    for (const double into : {1.0, rising / 3, rising + 30}) {
      const TUtcTime from = pass.Rise.PlusSeconds(into);
      const std::vector<TPass> listed = PredictPasses(noaa, station, from, day.PlusDays(1)).Passes;
      check(listed, from, pass);
      ASSERT_FALSE(listed.empty()) << into;
      EXPECT_NEAR(listed[0].Rise.SecondsSince(passes[i + 1].Rise), 0, 0.1) << into;
    }
    // Inside the same pass as a grazing one (the minimum a thousandth of a degree under its top).
    const TStation grazed{40.7, -74.0, 10.0, pass.MaxElevationDeg - 0.001};
    const std::vector<TPass> grazing = PredictPasses(noaa, grazed, day, day.PlusDays(1)).Passes;
    const auto top = std::find_if(grazing.begin(), grazing.end(), [&](const TPass& p) {
      return std::fabs(p.Culmination.SecondsSince(pass.Culmination)) < 60;
    });
    ASSERT_NE(top, grazing.end());
    for (const TUtcTime from : {top->Rise.PlusSeconds(0.05), top->Culmination}) {
      check(PredictPasses(noaa, grazed, from, day.PlusDays(1)).Passes, from, *top);
    }
    // Windows that open a moment before it rises, or close a moment after: it is theirs.
    for (const auto& [from, to] : {std::pair{top->Rise.PlusSeconds(-1), day.PlusDays(1)},
                                   std::pair{top->Rise.PlusSeconds(-0.05), top->Rise.PlusSeconds(30)},
                                   std::pair{day, top->Rise.PlusSeconds(0.01)},
                                   std::pair{top->Rise.PlusSeconds(-700), top->Rise.PlusSeconds(0.01)}}) {
      SCOPED_TRACE(from.Text() + " to " + to.Text());
      const std::vector<TPass> listed = PredictPasses(noaa, grazed, from, to).Passes;
      const auto found = std::find_if(listed.begin(), listed.end(), [&](const TPass& p) {
        return std::fabs(p.Culmination.SecondsSince(top->Culmination)) < 1.0;
      });
      EXPECT_NE(found, listed.end());
    }
  }
}

}  // namespace
}  // namespace pellmark::orbit
