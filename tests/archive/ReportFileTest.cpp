// The file a report goes to: its own lines are told from anything else's, a report is only
// made or added to, and runs sharing one add whole lines after each other's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "archive/Gallery.hpp"
#include "archive/RecordingResult.hpp"
#include "archive/ReportFile.hpp"
#include "support/TempDir.hpp"

namespace pellmark::archive {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TRecordingResult Hostile() {
  TRecordingResult result;
  result.Path = "/a/06151235 \"x\"\n\x1f\xff.wav";
  result.Relative = "06151235 \"x\"\n\x1f\xff.wav";
  result.Size = 1323044;
  result.Status = TResultStatus::rsDecoded;
  result.Outputs = {"/d/06151235.png"};
  result.Messages = {"tab\there", "\xc3("};
  return result;
}

TEST(ReportFileTest, ItsOwnLinesAreReportLinesAndNothingElseIs) {
  for (const TRecordingResult& result : {TRecordingResult{}, Hostile()})
    EXPECT_TRUE(IsReportLine(ReportLine(result))) << ReportLine(result);
  const std::string line = ReportLine(Hostile());
  const std::string others[] = {
      "",
      "{}",
      "[]",
      "RIFF\x24\x30\x14\x00WAVEfmt ",
      "REGEDIT4",
      "06151230 N 15 NOAA 15",
      CardLine({"2019-06-15 12:35", "NOAA 15", "NOAA", "northbound", "/img/a.png", "a.jpg", "", {}, {}, {}}),
      line.substr(0, line.size() - 1),  // cut short
      line + " {}",                     // more than one value
      R"({"path":1,"relative":"a","size":1,"status":"decoded","outputs":[],"messages":[]})",  // a key's type
      R"({"path":"a","relative":"a","size":1,"status":"decoded","messages":[]})",             // a key missing
  };
  for (const std::string& other : others) EXPECT_FALSE(IsReportLine(other)) << other;
}

TEST(ReportFileTest, RunsSharingOneReportAddWholeLinesAfterEachOthers) {
  const test::TempDir dir;
  const fs::path path = dir / "run.jsonl";
  TReportFile first(path.string());
  EXPECT_TRUE(fs::exists(path));
  TReportFile second(path.string());  // the other shard, while the file is still empty
  first.Append("{\"a\":1}");
  second.Append("{\"b\":2}");
  first.Append("{\"a\":3}");
  EXPECT_THAT(test::SplitLines(test::ReadFile(path)), ElementsAre("{\"a\":1}", "{\"b\":2}", "{\"a\":3}"));

  // A report of an earlier run keeps what it holds; the new lines follow.
  const std::string earlier = ReportLine(Hostile()) + "\n" + ReportLine(TRecordingResult{}) + "\n";
  const fs::path old = test::WriteFile(dir / "earlier.jsonl", earlier);
  EXPECT_EQ(ReportFileProblem(old.string()), std::nullopt);
  TReportFile resumed(old.string());
  resumed.Append("{\"c\":4}");
  EXPECT_EQ(test::ReadFile(old), earlier + "{\"c\":4}\n");
}

TEST(ReportFileTest, AFileThatIsNoReportIsRefusedUnchanged) {
  const test::TempDir dir;
  const fs::path pass_list = test::WriteFile(dir / "passes.txt", "06151230 N 15 NOAA 15\n");
  try {
    TReportFile refused(pass_list.string());
    FAIL() << "taken as a report";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("--report: '" + pass_list.string() + "' is not a report"));
  }
  EXPECT_EQ(test::ReadFile(pass_list), "06151230 N 15 NOAA 15\n");
  EXPECT_EQ(ReportFileProblem((dir / "missing.jsonl").string()), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "missing.jsonl"));  // asking makes nothing
}

}  // namespace
}  // namespace pellmark::archive
