#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CoreFixture.hpp"

namespace pellmark::batch::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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
