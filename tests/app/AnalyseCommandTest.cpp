// `pellmark analyse` as a user runs it: a separate process, its output and its exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"
#include "synth/Synth.hpp"

namespace pellmark::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

using TRun = test::TCommandRun;

// Runs the built program as a child process on generated recordings and checks its exit status,
// output lines and error text. The recordings are written once for the whole suite into one
// temporary directory, which the tests share and only read from. Tests name a recording through
// File() and start the program through Run(). The statuses expected are 0 for success, 2 for a
// usage error and 3 when a recording failed.
class AnalyseCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before the first File() call, which dereferences dir_.
    dir_ = new test::TempDir;
    for (auto c : {synth::TSynthClass::Meteor, synth::TSynthClass::NOAA, synth::TSynthClass::WEFAX}) {
      synth::TSynthOptions options;
      options.Class = c;
      options.Duration = 30;
      // The class key becomes the file name, so the keys have to match the names that the tests
      // ask for: "meteor", "noaa" and "wefax".
      synth::WriteWave(File(std::string(synth::SynthClassKey(c))), synth::Synthesise(options));
    }
    // 2 * 9 * 11025 gives 198450 zero bytes. Such a signal never changes, so its variance is 0 and
    // the analyser fails on it after its log has begun.
    test::WriteFile(File("silent"), test::PcmWav({}, std::string(2 * 9 * 11025, '\0')));
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::string File(const std::string& name) { return (*dir_ / (name + ".wav")).string(); }

  // The program in the C locale, so numbers print with a decimal point.
  static TRun Run(std::vector<std::string> args) {
    // The program's path goes in front of the arguments, so an empty list runs it with none. The
    // vector is a copy, and the caller's own list keeps its contents.
    args.insert(args.begin(), PELLMARK_EXE);
    return test::RunCommand({std::move(args), {{"LC_ALL", "C"}}, {}});
  }

  static test::TempDir* dir_;
};

test::TempDir* AnalyseCommand::dir_ = nullptr;

TEST_F(AnalyseCommand, PrintsEachLogThenOneLineNamingTheClass) {
  const TRun run = Run({"analyse", File("meteor"), File("noaa")});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  // Four log lines and a result make 5 for the first file; the second fills indexes 5 to 15, its
  // result last. This is an ASSERT because the checks below index into the output.
  ASSERT_EQ(run.Out.size(), 5u + 11u);
  EXPECT_THAT(std::vector<std::string>(run.Out.begin(), run.Out.begin() + 5),
              ElementsAre("Signal analysis at 0.50 into the file...", StartsWith("Meteor/Resurs analysis: "),
                          StartsWith("  256 Hz tone: averge: "), "  analyser recognised Meteor",
                          MatchesRegex(".*/meteor\\.wav: Meteor, tone 256 Hz, [0-9]+\\.[0-9]{3} s")));
  EXPECT_EQ(run.Out[5], "Signal analysis at 0.50 into the file...");
  EXPECT_EQ(run.Out[14], "  analyser recognised NOAA APT");
  EXPECT_THAT(run.Out[15], MatchesRegex(".*/noaa\\.wav: NOAA, tone 832 Hz, [0-9]+\\.[0-9]{3} s"));
}

TEST_F(AnalyseCommand, PositionAndForceFaxReachTheAnalyser) {
  // Both spellings of the option are covered, "--position 0.25" here and "--position=1" below,
  // where 1 is the inclusive upper end. The same recording is reported as WEFAX with --force-fax
  // and as Sich in the run without it.
  const TRun fax = Run({"analyse", "--force-fax", "--position", "0.25", File("wefax")});
  EXPECT_EQ(fax.Status, 0);
  ASSERT_FALSE(fax.Out.empty());
  EXPECT_EQ(fax.Out.front(), "Signal analysis at 0.25 into the file...");
  EXPECT_THAT(fax.Out.back(), HasSubstr("wefax.wav: WEFAX, tone 0 Hz, "));

  const TRun plain = Run({"analyse", "--position=1", File("wefax")});
  EXPECT_EQ(plain.Status, 0);
  ASSERT_FALSE(plain.Out.empty());
  EXPECT_EQ(plain.Out.front(), "Signal analysis at 1.00 into the file...");
  EXPECT_THAT(plain.Out.back(), HasSubstr("wefax.wav: Sich, tone 0 Hz, "));
}

// A failing file gets its message on stderr and no result line; the others are still analysed.
TEST_F(AnalyseCommand, FailuresGoToStandardErrorAndTheRestIsAnalysed) {
  const std::string missing = (*dir_ / "missing.wav").string();
  const TRun run = Run({"analyse", missing, File("silent"), File("meteor")});
  EXPECT_EQ(run.Status, 3);  // the others went through; one recording failed
  // The whole error text is compared, so the messages must follow the order of the arguments and
  // nothing else may be written there.
  EXPECT_EQ(run.Err, "pellmark analyse: " + missing +
                         ": Error in AnalyseFile: Can't get wave file information.\n"
                         "pellmark analyse: " +
                         File("silent") + ": Floating point division by zero: " +
                         "tone detector: the block's signal is constant (variance 0)\n");
  ASSERT_FALSE(run.Out.empty());
  EXPECT_EQ(run.Out.front(), "Signal analysis at 0.50 into the file...") << "the silent file's log so far";
  EXPECT_THAT(run.Out.back(), HasSubstr("meteor.wav: Meteor, tone 256 Hz, "));
}

// Several files at once, and the output exactly as one at a time gives it, in the order given.
TEST_F(AnalyseCommand, JobsAnalyseInParallelWithTheOutputInTheGivenOrder) {
  // Six files for four jobs, so some have to wait for a free one. Failing files stand between good
  // ones, and "noaa" comes twice and must be reported twice.
  const std::vector<std::string> files = {File("wefax"),  File("missing"), File("noaa"),
                                          File("silent"), File("meteor"),  File("noaa")};
  std::vector<std::string> serial = {"analyse"};
  serial.insert(serial.end(), files.begin(), files.end());
  std::vector<std::string> parallel = {"analyse", "--jobs", "4"};
  parallel.insert(parallel.end(), files.begin(), files.end());
  const TRun one = Run(serial);
  const TRun four = Run(parallel);
  EXPECT_EQ(one.Status, 3);
  EXPECT_EQ(four.Status, 3);
  // The timings differ from run to run; everything else is the same.
  const auto untimed = [](std::vector<std::string> lines) {
    // Cuts a result line at its last " Hz, ", so "meteor.wav: Meteor, tone 256 Hz, 0.123 s"
    // becomes "meteor.wav: Meteor, tone 256". Where the text is absent, rfind gives npos and
    // substr keeps the whole line.
    for (std::string& line : lines) line = line.substr(0, line.rfind(" Hz, "));
    return lines;
  };
  EXPECT_EQ(untimed(four.Out), untimed(one.Out));
  EXPECT_EQ(four.Err, one.Err);
  // Two empty error texts would also be equal, so this makes sure that the failure was reported.
  EXPECT_THAT(four.Err, HasSubstr("missing.wav"));
}

TEST_F(AnalyseCommand, UsageErrorsAnalyseNothing) {
  for (const std::vector<std::string>& args :
       std::initializer_list<std::vector<std::string>>{{"analyse"},
                                                       {"analyse", "--position", "1.5", File("meteor")},
                                                       {"analyse", "--position", "-0.1", File("meteor")},
                                                       {"analyse", "--position", "half", File("meteor")},
                                                       {"analyse", "--position"},
                                                       {"analyse", "--fast", File("meteor")},
                                                       {"analyse", "--jobs", "0", File("meteor")},
                                                       {"analyse", "--jobs=x", File("meteor")},
                                                       {"analyse", "--jobs"},
                                                       {"analyze", File("meteor")},
                                                       {}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    // Most of the lists name a good recording, so empty output shows that the arguments are
    // rejected before any analysis starts.
    EXPECT_TRUE(run.Out.empty());
    EXPECT_NE(run.Err, "");
  }
  EXPECT_THAT(Run({"analyse", "--position", "1.5", File("meteor")}).Err,
              StartsWith("pellmark analyse: --position wants a number from 0 (start of the file) to 1 (end), "
                         "not '1.5'\n"));
}

TEST_F(AnalyseCommand, HelpAndVersion) {
  for (const char* command : {"--help", "analyse --help"}) {
    SCOPED_TRACE(command);
    // The loop's strings serve as trace labels; "analyse --help" has to reach the program as two
    // separate arguments.
    const TRun run = std::string(command) == "--help" ? Run({"--help"}) : Run({"analyse", "--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_THAT(run.Out,
                testing::Contains(HasSubstr("analyse [--position P] [--force-fax] [--jobs N] FILE...")));
  }
  for (const TRun& run : {Run({"--version"}), Run({"analyse", "--version"})}) {
    EXPECT_EQ(run.Status, 0);
    // ElementsAre with one matcher demands exactly one line, the same with and without the
    // subcommand.
    EXPECT_THAT(run.Out, ElementsAre(std::string("pellmark ") + PELLMARK_VERSION));
  }
}

}  // namespace
}  // namespace pellmark::app
