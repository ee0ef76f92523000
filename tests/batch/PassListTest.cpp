#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CoreFixture.hpp"
#include "batch/PassList.hpp"
#include "batch/WholeNumber.hpp"

namespace pellmark::batch::test {
namespace {

using analysis::TSatelliteClass;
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
      {"06151230 S 15 NOAA 14", "06151230", "06151230", false, 15, "NOAA 14", analysis::scNOAA},
      {"06151230abc S 7 901 NOAA 14", "06151230ABC", "06151230", false, 16, "NOAA 14", analysis::scNOAA},
      {"06151230abc N 7 900 noaa 14", "06151230ABC", "06151230", true, 15, "NOAA 14", analysis::scNOAA},
      {"200006151230 S 15 NOAA 14", "06151230", "06151230", false, 15, "NOAA 14", analysis::scNOAA},
      {"06151230 n 12 okean-o 1", "06151230", "06151230", true, 12, "OKEAN-O 1", analysis::scOkeanO},
      {"06151230 S 12 OKEAN 3", "06151230", "06151230", false, 12, "OKEAN 3", analysis::scOkean},
      {"06151230 S 12 SICH-1", "06151230", "06151230", false, 12, "SICH-1", analysis::scSich},
      {"06151230 S 12 METEOR 3-5", "06151230", "06151230", false, 12, "METEOR 3-5", analysis::scMeteor},
      {"06151230 S 12 METEOSAT 7", "06151230", "06151230", false, 12, "METEOSAT 7", analysis::scMeteosat},
      {"06151230 S 12 GOES 8", "06151230", "06151230", false, 12, "GOES 8", analysis::scUnknown},
      {"06151230  NORTH  12   NOAA  12 ", "06151230", "06151230", true, 12, "NOAA  12", analysis::scNOAA},
      {"06151230 S 12", "06151230", "06151230", false, 12, "", analysis::scUnknown},
      {"19570615 S 12 X", "19570615", "19570615", false, 12, "X", analysis::scUnknown},  // 1957 is no year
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

class PassListTest : public CoreTest {
 protected:
  void SetUp() override { RegisterCompanions(); }
  std::vector<std::string> Shown() { return view_.Lines(TViewList::vlPasses); }
};

TEST_F(PassListTest, StartUpReadsTheResultsFolderListSortedAndShowsItAsWritten) {
  WritePassList("06161300 N 14 NOAA 15\r\n06151230 S 15 NOAA 14\r\n06151230 s 15 noaa 14\r\n");
  TMainCore& core = Start();
  EXPECT_THAT(Shown(), ElementsAre("06151230 S 15 NOAA 14", "06161300 N 14 NOAA 15"));
  EXPECT_EQ(core.Passes().Count(), 2);
  EXPECT_EQ(core.Passes()[1], "06161300");
  EXPECT_EQ(core.FirstPassDay(), "0615");
  EXPECT_EQ(core.LastPassDay(), "0616");
  EXPECT_EQ(core.PassSourceLabel(), "Pass list read from " + Results() + "PassList.txt");
  EXPECT_EQ(view_.labels[TViewLabel::laPassSource], core.PassSourceLabel());
  EXPECT_EQ(view_.hints[TViewButton::vbReload], core.PassSourceLabel());
  EXPECT_THAT(view_.calls, ::testing::Contains("page 0"));
}

TEST_F(PassListTest, AppendingTheSameFileTwiceAddsNothingAndReloadReadsTheAppendedFileAlone) {
  WritePassList("06151230 S 15 NOAA 14\n");
  WritePassList("06201000 N 12 METEOR 3-5\n06151230 S 15 NOAA 14\n", "extra.txt");
  TMainCore& core = Start();
  const std::string extra = Results() + "extra.txt";
  view_.file_answers = {extra, extra};
  core.MenuPasslistAppendClick();
  core.MenuPasslistAppendClick();
  EXPECT_THAT(Shown(), ElementsAre("06151230 S 15 NOAA 14", "06201000 N 12 METEOR 3-5"));
  EXPECT_EQ(core.PassSourceLabel(), "Pass list appended from " + extra);
  EXPECT_THAT(view_.dialog_requests, ElementsAre("pass list @" + Results(), "pass list @" + Results()));

  WritePassList("06201000 N 12 METEOR 3-5\n", "extra.txt");
  core.ButtonReloadClick();
  EXPECT_THAT(Shown(), ElementsAre("06201000 N 12 METEOR 3-5"));
}

TEST_F(PassListTest, ACancelledChoiceLoadsTheCurrentFileAgain) {
  WritePassList("06151230 S 15 NOAA 14\n");
  TMainCore& core = Start();
  WritePassList("06161300 N 14 NOAA 15\n");
  core.MenuPasslistLoadClick();  // no answer queued: the user cancels
  EXPECT_THAT(Shown(), ElementsAre("06161300 N 14 NOAA 15"));
}

TEST_F(PassListTest, AnUnreadableFileKeepsThePreviousLinesAndLeavesTheLabelEmpty) {
  WritePassList("06151230 S 15 NOAA 14\n");
  TMainCore& core = Start();
  std::filesystem::remove(Results() + "PassList.txt");
  core.ButtonReloadClick();
  EXPECT_THAT(Shown(), ElementsAre("06151230 S 15 NOAA 14"));
  EXPECT_EQ(core.PassSourceLabel(), "");
  EXPECT_EQ(view_.labels[TViewLabel::laPassSource], "");
  EXPECT_EQ(view_.hints[TViewButton::vbReload], "");
  EXPECT_THAT(view_.messages, IsEmpty());
}

TEST_F(PassListTest, ListsOverTheNewYear) {
  // Without years January sorts first, so the range is the whole year; with years the first
  // day comes after the last and no recording is in the list.
  WritePassList("12311230 S 15 NOAA 14\n01011300 N 14 NOAA 15\n");
  TMainCore& core = Start();
  EXPECT_EQ(core.FirstPassDay() + "-" + core.LastPassDay(), "0101-1231");

  WritePassList("200012311230 S 15 NOAA 14\n200101011300 N 14 NOAA 15\n");
  core.ButtonReloadClick();
  EXPECT_THAT(Shown(), ElementsAre("12311230 S 15 NOAA 14", "01011300 N 14 NOAA 15"));
  EXPECT_EQ(core.FirstPassDay() + "-" + core.LastPassDay(), "1231-0101");
}

TEST_F(PassListTest, ABadDurationIsShownKeepsEarlierPassesAndStartUpGoesOn) {
  WritePassList("06151230 S 15 NOAA 14\n06161300 N 1x NOAA 15\n06171300 N 14 NOAA 12\n");
  TMainCore& core = Start();
  EXPECT_THAT(view_.messages, ElementsAre("'1X' is not a valid whole number"));
  EXPECT_EQ(core.Passes().Count(), 1);
  EXPECT_EQ(core.FirstPassDay(), "0615");
  EXPECT_EQ(core.LastPassDay(), "");
  EXPECT_THAT(Shown(), IsEmpty());  // the tab keeps what it showed before
  // Start-up ran to its end: the settings exist.
  EXPECT_NO_THROW(core.ProcessBitmaps());
  EXPECT_EQ(core.DecoderParams().size(), 14u);

  // A bad last line still sets the last day before the error.
  WritePassList("06151230 S 15 NOAA 14\n06171300 N ? NOAA 12\n");
  core.ButtonReloadClick();
  EXPECT_EQ(core.LastPassDay(), "0617");
  EXPECT_EQ(view_.messages.back(), "'?' is not a valid whole number");
}

}  // namespace
}  // namespace pellmark::batch::test
