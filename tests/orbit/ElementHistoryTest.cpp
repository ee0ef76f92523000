#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orbit/ElementHistory.hpp"
#include "support/ElementSets.hpp"
#include "support/TempDir.hpp"

namespace pellmark::orbit {
namespace {

const std::string kNoaa19a = std::string(test::kNoaa19Line1) + "\n" + test::kNoaa19Line2 + "\n";
const std::string kNoaa19b =
    "1 33591U 09005A   24063.50000000  .00000120  00000-0  88000-4 0  9998\n"
    "2 33591  99.1900 112.2000 0013500 174.5000 185.6000 14.12800000779282\n";
const std::string kMeteor =
    "1 57166U 23091A   24061.25000000  .00000050  00000-0  40000-4 0  9993\n"
    "2 57166  98.6800  85.2000 0006500  95.0000 265.2000 14.23900000 36001\n";

std::vector<std::string> Texts(const std::vector<TElementProblem>& problems) {
  std::vector<std::string> texts;
  for (const TElementProblem& p : problems) texts.push_back(p.Text());
  return texts;
}

// Each fault is reported at its own line of the file and only its set is lost.
TEST(ElementHistory, BadLinesAreReportedWithFileAndLineAndSkipped) {
  std::string broken = kNoaa19b;
  broken[68] = '0';  // wrong checksum on the set's line 1 (file line 6)
  const std::string text =
      "# weather satellites\r\n"  // 1
      "NOAA 19\r\n" +             // 2
      kNoaa19a +                  // 3-4
      "\n"                        // 5
      + broken +                  // 6-7
      "garbage here\n"            // 8
      "METEOR-M2 3\n" +
      kMeteor +                // 9-11
      kMeteor.substr(0, 70) +  // 12: line 1 alone
      "NOAA 15\n";             // 13: a name and no set
  TElementHistory history;
  history.ReadText(text, "weather.txt");
  EXPECT_EQ(
      Texts(history.Problems()),
      (std::vector<std::string>{
          "weather.txt:6: checksum 0 in column 69, the line sums to 8",
          "weather.txt:8: \"garbage here\" is neither a satellite name followed by line 1 of its set nor "
          "an element line",
          "weather.txt:12: line 1 of a set without its line 2",
          "weather.txt:13: \"NOAA 15\" is neither a satellite name followed by line 1 of its set nor an "
          "element line",
      }));
  ASSERT_EQ(history.Satellites().size(), 2u);
  EXPECT_EQ(history.Satellites()[0].Name, "METEOR-M2 3");
  EXPECT_EQ(history.Satellites()[1].Name, "NOAA 19");
  EXPECT_EQ(history.Satellites()[1].Sets.size(), 1u);
  EXPECT_EQ(history.Find("noaa  19"), &history.Satellites()[1]);
  EXPECT_EQ(history.Find("57166"), &history.Satellites()[0]);
  EXPECT_EQ(history.Find("NOAA 18"), nullptr);
}

TEST(ElementHistory, NearestEpochAcrossFilesAndForms) {
  test::TempDir dir;
  // The second file holds the later set in the two-line form: the name comes from the first.
  const auto first = test::WriteFile(dir / "a.tle", "NOAA 19\n" + kNoaa19a);
  const auto second = test::WriteFile(dir / "b.tle", kNoaa19b + kNoaa19a);  // a repeat is kept once
  TElementHistory history;
  ASSERT_TRUE(history.ReadFile(first));
  ASSERT_TRUE(history.ReadFile(second));
  EXPECT_FALSE(history.ReadFile(dir / "missing.tle"));
  EXPECT_EQ(Texts(history.Problems()),
            std::vector<std::string>{(dir / "missing.tle").string() + ": cannot be read"});
  const TSatelliteHistory* noaa = history.Find("NOAA 19");
  ASSERT_NE(noaa, nullptr);
  ASSERT_EQ(noaa->Sets.size(), 2u);
  const TUtcTime a = noaa->Sets[0].Epoch, b = noaa->Sets[1].Epoch;  // 1 and 3 March 2024, noon
  EXPECT_EQ(a, TUtcTime::FromCalendar(2024, 3, 1, 12));
  struct TCase {
    TUtcTime At;
    size_t Expected;
  };
  for (const TCase& c : {TCase{a.PlusDays(-100), 0}, TCase{a.PlusDays(0.99), 0}, TCase{a.PlusDays(1.0), 0},
                         TCase{a.PlusDays(1.01), 1}, TCase{b.PlusDays(50), 1}})
    EXPECT_EQ(noaa->NearestIndex(c.At), c.Expected) << c.At.Text();
}

// A set re-issued for the same epoch (a correction) replaces the one read before it, in one file
// or across files; an unnamed correction keeps the name the satellite had.
TEST(ElementHistory, OfSetsOfOneEpochTheLastReadIsKept) {
  auto with_line2 = [](std::string line2) {
    line2[68] = static_cast<char>('0' + ElementLineChecksum(line2));
    return std::string(test::kNoaa19Line1) + "\n" + line2 + "\n";
  };
  std::string corrected = test::kNoaa19Line2, again = test::kNoaa19Line2;
  corrected.replace(17, 8, "111.1111");  // right ascension of the node
  again.replace(17, 8, "112.2222");
  struct TCase {
    std::vector<std::string> Files;
    double Raan;
  };
  const TCase cases[] = {
      {{"NOAA 19\n" + kNoaa19a + with_line2(corrected)}, 111.1111},
      {{"NOAA 19\n" + kNoaa19a + kNoaa19b + with_line2(corrected) + with_line2(again)}, 112.2222},
      {{"NOAA 19\n" + kNoaa19a, with_line2(corrected)}, 111.1111},
      {{with_line2(corrected), "NOAA 19\n" + kNoaa19a}, 110.3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Files));
    TElementHistory history;
    for (size_t i = 0; i < c.Files.size(); ++i) history.ReadText(c.Files[i], "f" + std::to_string(i));
    ASSERT_TRUE(history.Problems().empty()) << history.Problems()[0].Text();
    ASSERT_EQ(history.Satellites().size(), 1u);
    const TSatelliteHistory& noaa = history.Satellites()[0];
    EXPECT_EQ(noaa.Name, "NOAA 19");
    const auto same = std::count_if(noaa.Sets.begin(), noaa.Sets.end(), [](const TElementSet& set) {
      return set.Epoch == TUtcTime::FromCalendar(2024, 3, 1, 12);
    });
    EXPECT_EQ(same, 1);
    EXPECT_DOUBLE_EQ(noaa.Nearest(TUtcTime::FromCalendar(2024, 3, 1, 12)).RaanDeg, c.Raan);
  }
}

// The model's own refusal counts as a bad set too.
TEST(ElementHistory, SetsTheModelRefusesAreProblems) {
  // An eccentricity of 0.9999999: a parabola in all but name, which the model cannot start.
  std::string one = "1 99999U 00000A   24061.50000000  .00000000  00000-0  00000-0 0  0000";
  std::string two = "2 99999  50.0000   0.0000 9999999   0.0000   0.0000 16.00000000000000";
  one[68] = static_cast<char>('0' + ElementLineChecksum(one));
  two[68] = static_cast<char>('0' + ElementLineChecksum(two));
  TElementHistory history;
  history.ReadText("BAD\n" + one + "\n" + two + "\n", "x.tle");
  ASSERT_EQ(history.Problems().size(), 1u);
  EXPECT_EQ(history.Problems()[0].Text(),
            "x.tle:2: element set of BAD: the semi-latus rectum became negative at the epoch");
  EXPECT_TRUE(history.Satellites().empty());
}

}  // namespace
}  // namespace pellmark::orbit
