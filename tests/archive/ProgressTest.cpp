// What the run shows on standard error as it goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "archive/ArchiveRun.hpp"
#include "archive/Progress.hpp"

namespace pellmark::archive {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(ProgressTest, PlainLinesOnePerRecordingWhenNotATerminal) {
  std::ostringstream err;
  TProgress progress(err, false);
  progress.Started(2);
  TRecordingResult skipped;
  skipped.Path = "/a/06151235\n.wav";
  skipped.Status = TResultStatus::rsSkipped;
  skipped.Reason = "Too small";
  TRecordingResult done;
  done.Path = "/a/06151236.wav";
  done.Status = TResultStatus::rsAlreadyDone;
  done.Reason = "Already done";
  progress.Step(skipped, 1, 2);
  progress.Step(done, 2, 2);
  progress.Finish();
  // The skipped recording shows its reason, but the done one does not, as its reason would just
  // repeat the status.
  EXPECT_EQ(err.str(),
            "pellmark archive: 2 recordings\n"
            "[1/2] skipped: /a/06151235?.wav (Too small)\n"  // a control character cannot break the line
            "[2/2] already done: /a/06151236.wav\n");
}

TEST(ProgressTest, OneRewrittenLineOnATerminal) {
  std::ostringstream err;
  TProgress progress(err, true);
  progress.Started(3);
  TRecordingResult result;
  result.Status = TResultStatus::rsDecoded;
  progress.Step(result, 1, 3);
  progress.Step(result, 3, 3);  // the last one is always shown
  progress.Finish();
  const std::string text = err.str();
  // One newline in the whole output, at its end: a step goes back to the line start and clears it
  // instead of starting a new line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_THAT(text, HasSubstr("\r\x1b[K1/3  "));
  // The last rewrite is cut out and matched by pattern, since the rate and times depend on the
  // real clock; the time left may be a question mark.
  EXPECT_THAT(
      text.substr(text.rfind('\r')),
      MatchesRegex("\r\x1b\\[K3/3  [0-9.]+/s  elapsed [0-9]+:[0-9][0-9]  left ([0-9]+:[0-9][0-9]|\\?)\n"));
}

TEST(ProgressTest, DurationsAndTheSummaryLine) {
  EXPECT_EQ(Duration(0), "0:00");
  // Seconds round to the nearest, so 59.6 becomes a full minute. Hours appear from 3600 seconds
  // and do not turn into days, and a negative time shows as zero.
  EXPECT_EQ(Duration(59.6), "1:00");
  EXPECT_EQ(Duration(3599), "59:59");
  EXPECT_EQ(Duration(3600 * 26 + 61), "26:01:01");
  EXPECT_EQ(Duration(-5), "0:00");

  TArchiveSummary summary;
  summary.Total = 9;
  summary.Decoded = 3;
  summary.AlreadyDone = 2;
  summary.Skipped = 3;
  summary.SkipReasons = {{"Unknown type", 1}, {"Too small", 2}};
  summary.Failed = 1;
  summary.Seconds = 2;
  // The counts add up, 3 + 2 + 3 + 1 = 9, and 9 recordings in 2 s make 4.5 a second. Too small
  // comes first although it was listed second.
  EXPECT_EQ(
      SummaryLine(summary),
      "decoded 3, already done 2, skipped 3 (Too small 2, Unknown type 1), failed 1; 9 of 9 recordings in "
      "2.0 s (4.5 a second)");
  summary.Decoded = 0;
  summary.WouldDecode = 3;
  EXPECT_THAT(SummaryLine(summary), ::testing::StartsWith("would decode 3, already done 2"));
}

}  // namespace
}  // namespace pellmark::archive
