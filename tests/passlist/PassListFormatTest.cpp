// The pass-list format: the three layouts of a line, the errors a bad duration gives, line
// ends, and the merged, sorted text the tracker writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passlist/PassList.hpp"
#include "passlist/WholeNumber.hpp"

namespace pellmark::passlist {
namespace {

using recording::TSatelliteClass;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PassLine, ThreeLayoutsGiveTheSameRecord) {
  struct Case {
    const char* line;
    const char* pass_id;
    const char* time_key;
    bool northbound;
    int32_t minutes;
    const char* satellite;
    TSatelliteClass sat_class;
  };
  const Case cases[] = {
      {"06151230 S 15 NOAA 14", "06151230", "06151230", false, 15, "NOAA 14", recording::scNOAA},
      {"06151230abc S 7 901 NOAA 14", "06151230ABC", "06151230", false, 16, "NOAA 14", recording::scNOAA},
      {"06151230abc N 7 900 noaa 14", "06151230ABC", "06151230", true, 15, "NOAA 14", recording::scNOAA},
      {"200006151230 S 15 NOAA 14", "06151230", "06151230", false, 15, "NOAA 14", recording::scNOAA},
      {"06151230 n 12 okean-o 1", "06151230", "06151230", true, 12, "OKEAN-O 1", recording::scOkeanO},
      {"06151230 S 12 OKEAN 3", "06151230", "06151230", false, 12, "OKEAN 3", recording::scOkean},
      {"06151230 S 12 SICH-1", "06151230", "06151230", false, 12, "SICH-1", recording::scSich},
      {"06151230 S 12 METEOR 3-5", "06151230", "06151230", false, 12, "METEOR 3-5", recording::scMeteor},
      {"06151230 S 12 METEOSAT 7", "06151230", "06151230", false, 12, "METEOSAT 7", recording::scMeteosat},
      {"06151230 S 12 GOES 8", "06151230", "06151230", false, 12, "GOES 8", recording::scUnknown},
      {"06151230  NORTH  12   NOAA  12 ", "06151230", "06151230", true, 12, "NOAA  12", recording::scNOAA},
      {"06151230 S 12", "06151230", "06151230", false, 12, "", recording::scUnknown},
      {"19570615 S 12 X", "19570615", "19570615", false, 12, "X", recording::scUnknown},  // 1957 is no year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TPassDetails pass = ParsePassLine(c.line);
    EXPECT_EQ(pass.PassId, c.pass_id);
    EXPECT_EQ(pass.TimeKey, c.time_key);
    EXPECT_EQ(pass.Northbound, c.northbound);
    EXPECT_EQ(pass.Minutes, c.minutes);
    EXPECT_EQ(pass.Satellite, c.satellite);
    EXPECT_EQ(pass.SatClass, c.sat_class);
  }
  EXPECT_EQ(PassListBoxLine(ParsePassLine("06151230 S 15 NOAA 14")), "06151230 S 15 NOAA 14");
  EXPECT_EQ(PassListBoxLine(ParsePassLine("06151230x N 0 901 noaa 15")), "06151230 N 16 NOAA 15");
}

TEST(PassLine, ADurationThatIsNotAWholeNumberIsNamedInTheError) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"06151230 S 1x NOAA 14", "'1X' is not a valid whole number"},
      {"06151230 S", "'' is not a valid whole number"},
      {"06151230abc S 7 NOAA 14", "'NOAA' is not a valid whole number"},  // long id: one field short
      {"06151230 S 99999999999 NOAA", "'99999999999' is not a valid whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    try {
      ParsePassLine(c.line);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(PassListText, AnyLineEndEndsALineAndBlankLinesAreLeftOut) {
  EXPECT_THAT(SplitPassListText("a\r\nb\rc\nd\r\n\r\n   \t\n\ne"), ElementsAre("a", "b", "c", "d", "e"));
  EXPECT_THAT(SplitPassListText(""), IsEmpty());
}

std::vector<std::string> Keys(const TPassSet& set) {
  std::vector<std::string> keys;
  for (int i = 0; i < set.Passes.Count(); ++i) keys.push_back(set.Passes.ObjectAs<TPassDetails>(i)->TimeKey);
  return keys;
}

// A list the tracker kept for years holds several years' lines; each year sees its own and
// the undated ones, in the order the passes happened, and its own first and last day.
TEST(YearPasses, TheYearsDatedLinesAndEveryUndatedLineInTimeOrder) {
  core::StringList lines = SortedPassLines();
  MergePassLines(lines, {"202412311230 S 15 NOAA 19", "202501010830 N 15 NOAA 18", "06151240 S 12 NOAA 15",
                         "202406151230 S 15 NOAA 18", "201807041859 N 14 NOAA 15"});
  ASSERT_TRUE(HasDatedLines(lines));
  const struct {
    int year;
    std::vector<std::string> keys;
    const char* first_day;
    const char* last_day;
  } cases[] = {
      {2024, {"06151230", "06151240", "12311230"}, "0615", "1231"},
      {2025, {"01010830", "06151240"}, "0101", "0615"},
      {2018, {"06151240", "07041859"}, "0615", "0704"},
      {2019, {"06151240"}, "0615", "0615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    TPassSet set;
    ParseYearPasses(lines, c.year, set);
    EXPECT_EQ(Keys(set), c.keys);
    EXPECT_EQ(set.FirstPassDay, c.first_day);
    EXPECT_EQ(set.LastPassDay, c.last_day);
  }
  core::StringList undated = SortedPassLines();
  MergePassLines(undated, {"06151240 S 12 NOAA 15", "06151230abc S 7 901 NOAA 14"});
  EXPECT_FALSE(HasDatedLines(undated));
}

TEST(PassListText, MergedLinesAreSortedHeldOnceAndEndedByCrLf) {
  core::StringList list = SortedPassLines();
  EXPECT_EQ(MergePassLines(list, {"202406151230 S 15 NOAA 18", "201807041859 N 14 NOAA 15"}), 2);
  EXPECT_EQ(MergePassLines(list, {"202406151230 s 15 noaa 18", "202406151231 S 15 NOAA 19"}), 1);
  EXPECT_EQ(PassListText(list),
            "201807041859 N 14 NOAA 15\r\n202406151230 S 15 NOAA 18\r\n202406151231 S 15 NOAA 19\r\n");
  EXPECT_THAT(
      SplitPassListText(PassListText(list)),
      ElementsAre("201807041859 N 14 NOAA 15", "202406151230 S 15 NOAA 18", "202406151231 S 15 NOAA 19"));
}

}  // namespace
}  // namespace pellmark::passlist
