#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CoreFixture.hpp"
#include "batch/Discovery.hpp"
#include "import/SoundFiles.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::batch::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DiscoveryRules, EachRejectedFileGetsItsOneReason) {
  struct Case {
    const char* path;
    int64_t size;
    const char* first_day;
    const char* last_day;
    std::optional<std::string> reason;  // nothing: kept
  };
  const Case cases[] = {
      {"/in/06151230.wav", 1322999, "0601", "0630", "Too small:  "},
      {"/in/06151230.wav", 1323000, "0601", "0630", std::nullopt},
      {"/in/06151230.bmp", 249599, "0601", "0630", "Too small:  "},
      {"/in/06151230.bmp", 249600, "0601", "0630", std::nullopt},
      {"/in/06151230.BMP", 249599, "0601", "0630", "Too small:  "},
      {"/in/06151230.txt", 1, "0601", "0630", std::nullopt},  // other extensions have no limit
      {"/in/RECORD.WAV", 1322999, "0601", "0630", "Too small:  "},
      {"/in/RECORD.WAV", 2000000, "0601", "0630", "Invalid month:  "},
      {"/in/13011200.wav", 2000000, "0101", "1231", "Invalid month:  "},
      {"/in/00011200.wav", 2000000, "0001", "1231", "Invalid month:  "},
      {"/in/0x011200.wav", 2000000, "0001", "1231", std::nullopt},  // text, not number
      {"/in/01011200.wav", 2000000, "0101", "1231", std::nullopt},
      {"/in/12311200.wav", 2000000, "0101", "1231", std::nullopt},
      {"/in/06151230.wav", 2000000, "", "", "Not in pass list:  "},  // no pass list loaded
      {"/in/06011230.wav", 2000000, "0602", "0630", "Not in pass list:  "},
      {"/in/07011230.wav", 2000000, "0602", "0630", "Not in pass list:  "},
      {"/in/06021230.wav", 2000000, "0602", "0630", std::nullopt},
      {"/in/06301230.wav", 2000000, "0602", "0630", std::nullopt},
      {"/in/06151230.wav", 2000000, "1220", "0110", "Not in pass list:  "},  // dated list over new year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size));
    const std::optional<std::string> line = DiscoverySkipLine(c.path, c.size, c.first_day, c.last_day);
    if (c.reason) {
      EXPECT_EQ(line, *c.reason + c.path);
    } else {
      EXPECT_EQ(line, std::nullopt);
    }
  }
}

// What the log line of a recording filed as "File in use" adds: how to read it after all,
// only when its form is what kept the run from it.
TEST(DiscoveryRules, TheImportHintNamesTheFormOnlyWhenTheFormIsTheObstacle) {
  const pellmark::test::TempDir dir;
  pellmark::test::WavFormat fast;
  fast.SampleRate = 48000;
  pellmark::test::WavFormat floats;
  floats.FormatTag = 3;
  floats.BitsPerSample = 32;
  const std::string samples = pellmark::test::Samples16(std::vector<int16_t>(4000, 100));
  pellmark::test::WriteFile(dir / "plain.wav", pellmark::test::PcmWav({}, samples));
  pellmark::test::WriteFile(dir / "fast.wav", pellmark::test::PcmWav(fast, samples));
  pellmark::test::WriteFile(dir / "float.wav", pellmark::test::PcmWav(floats, samples));
  pellmark::test::WriteFile(dir / "text.wav", "not sound");
  pellmark::test::WriteTwoChannels(dir / "iq.wav", 250000, 0.2);
  const struct {
    const char* Name;
    std::string Hint;
  } cases[] = {
      {"plain.wav", ""},
      {"fast.wav",
       "it is WAV 16-bit at 48000 Hz; `pellmark import` converts it to 11025 Hz for this run, "
       "`pellmark archive` reads it as it is"},
      {"float.wav",
       "it is WAV 32-bit float at 11025 Hz; `pellmark import` converts it to 11025 Hz for this run, "
       "`pellmark archive` reads it as it is"},
      {"text.wav", ""},
      {"missing.wav", ""},
      {"iq.wav", "an I/Q baseband recording, which no decoder here reads yet"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportHint((dir / c.Name).string()), c.Hint) << c.Name;
}

TEST(DiscoveryRules, SortKeyIsTheSizeNineWideOrOneBlankForBitmapRuns) {
  EXPECT_EQ(CandidateSortKey(2000000, false), "  2000000");
  EXPECT_EQ(CandidateSortKey(1234567890, false), "1234567890");
  EXPECT_EQ(CandidateSortKey(5000000000, false), "5000000000");  // 64-bit sizes keep their value
  EXPECT_EQ(CandidateSortKey(2000000, true), " ");
}

class DiscoveryTest : public CoreTest {
 protected:
  void SetUp() override {
    RegisterCompanions();
    WritePassList("06151230 S 15 NOAA 14\r\n06161300 N 14 NOAA 15\r\n");
  }
  // The run takes the candidates from the last to the first.
  std::vector<std::string> ProcessingOrder() {
    std::vector<std::string> order;
    for (int i = core_->Candidates().Count() - 1; i >= 0; --i) {
      order.push_back(
          std::filesystem::path(core_->Candidates().ObjectAs<TSatelliteSignalFile>(i)->Path).filename());
    }
    return order;
  }
};

TEST_F(DiscoveryTest, LargestFirstEqualSizesInTheOrderFound) {
  TMainCore& core = Start();
  core.DiscoverFile("/in/06151230a.wav", 2000000);
  core.DiscoverFile("/in/06151230b.wav", 5000000);
  core.DiscoverFile("/in/06151230c.wav", 2000000);
  EXPECT_THAT(ProcessingOrder(), ElementsAre("06151230b.wav", "06151230a.wav", "06151230c.wav"));
  EXPECT_EQ(core.Candidates()[0], "  2000000");
  EXPECT_EQ(core.Candidates().ObjectAs<TSatelliteSignalFile>(2)->Size, 5000000);
  EXPECT_THAT(view_.Lines(TViewList::vlFilesFound),
              ElementsAre("/in/06151230a.wav", "/in/06151230b.wav", "/in/06151230c.wav"));
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), IsEmpty());
}

TEST_F(DiscoveryTest, BitmapRunsTakeEveryBitmapThenEveryWaveInTheScannersOrder) {
  // A real folder through the window's scanner, with the two masks a bitmap run uses.
  const std::filesystem::path in = dir_ / "in";
  const std::string big(1323000, '\0');
  for (const char* name : {"06151230a.wav", "06151230b.wav", "06151230c.wav"})
    pellmark::test::WriteFile(in / name, big);
  pellmark::test::WriteFile(in / "06151231b.wav", std::string(5, 'x'));  // too small
  pellmark::test::WriteFile(in / "06161300.bmp", std::string(249600, '\0'));
  pellmark::test::WriteFile(in / "13161300.bmp", std::string(249600, '\0'));  // invalid month

  TMainCore& core = Start();
  core.SetProcessBitmaps(true);
  scan::TTreeScanner& scanner = core.TreeScanner();
  scanner.SetInitialDirectory(in.string());
  scanner.SetFileMask("*.bmp");
  scanner.Execute();
  scanner.SetFileMask("*.wav");
  scanner.Execute();

  EXPECT_THAT(ProcessingOrder(),
              ElementsAre("06161300.bmp", "06151230a.wav", "06151230b.wav", "06151230c.wav"));
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped),
              ElementsAre("Invalid month:  " + (in / "13161300.bmp").string(),
                          "Too small:  " + (in / "06151231b.wav").string()));
  EXPECT_EQ(view_.Lines(TViewList::vlFilesFound).size(), 6u);
}

TEST_F(DiscoveryTest, DayRangeComesFromTheLoadedPassList) {
  TMainCore& core = Start();
  EXPECT_EQ(core.FirstPassDay(), "0615");
  EXPECT_EQ(core.LastPassDay(), "0616");
  core.DiscoverFile("/in/06141230.wav", 2000000);
  core.DiscoverFile("/in/06161230.wav", 2000000);
  core.DiscoverFile("/in/06171230.wav", 2000000);
  EXPECT_EQ(core.Candidates().Count(), 1);
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped),
              ElementsAre("Not in pass list:  /in/06141230.wav", "Not in pass list:  /in/06171230.wav"));
}

// A dated list kept over years runs from its undated and 2024 lines to 2025's, so its first
// day lies after its last. Each recording is vetted by the days of its own year's lines (its
// year folder, else the clock's year for a file that cannot be looked at); undated lines count
// in every year.
TEST_F(DiscoveryTest, ADatedListVetsEachRecordingByTheDaysOfItsOwnYear) {
  WritePassList("202412201200 S 15 NOAA 19\r\n202501101200 N 15 NOAA 18\r\n07041859 N 14 NOAA 15\r\n");
  TMainCore& core = Start();
  EXPECT_EQ(core.FirstPassDay(), "0704");
  EXPECT_EQ(core.LastPassDay(), "0110");
  const struct {
    const char* path;
    int year;  // 0: not in pass list
  } cases[] = {
      {"/in/2024/12201230.wav", 2024}, {"/in/2024/07041900.wav", 2024}, {"/in/2024/12211230.wav", 0},
      {"/in/2024/01101230.wav", 0},    {"/in/2025/01101230.wav", 2025}, {"/in/2025/12201230.wav", 0},
      {"/in/07041900.wav", 2026},      {"/in/12201230.wav", 0},
  };
  std::vector<std::string> skipped;
  for (const auto& c : cases) {
    core.DiscoverFile(c.path, 2000000 + core.Candidates().Count());
    if (c.year == 0) skipped.push_back(std::string("Not in pass list:  ") + c.path);
  }
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), ::testing::UnorderedElementsAreArray(skipped));
  std::vector<std::pair<std::string, int>> kept, expected;
  for (int i = 0; i < core.Candidates().Count(); ++i) {
    const auto* file = core.Candidates().ObjectAs<TSatelliteSignalFile>(i);
    kept.emplace_back(file->Path, file->Year);
  }
  for (const auto& c : cases) {
    if (c.year != 0) expected.emplace_back(c.path, c.year);
  }
  EXPECT_EQ(kept, expected);  // sizes grow in the order found, so the list holds them so
}

}  // namespace
}  // namespace pellmark::batch::test
