// `pellmark import` as a user runs it: what it says per file, the count at the end, and its
// exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"
#include "synth/Synth.hpp"

namespace pellmark::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

test::TProcessRun Import(const std::vector<std::string>& args) {
  test::TProcess process;
  process.Args = {PELLMARK_EXE, "import"};
  process.Args.insert(process.Args.end(), args.begin(), args.end());
  return test::RunProcess(process);
}

TEST(ImportCommand, SaysPerFileWhatItDidAndExitsByTheTable) {
  const test::TempDir dir;
  synth::TSynthOptions options;
  options.Duration = 2;
  options.SampleRate = 48000;
  fs::create_directories(dir / "in");
  synth::WriteWave(dir / "in" / "gqrx_20240615_123300_137100000.wav", synth::Synthesise(options));
  const std::string in = (dir / "in").string(), out = (dir / "out").string();

  const test::TProcessRun dry = Import({"--dry-run", "--to", out, in});
  EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
  EXPECT_THAT(dry.Out,
              HasSubstr("would import: " + in + "/gqrx_20240615_123300_137100000.wav -> " + out +
                        "/06151233_gqrx_137100000.wav (WAV 16-bit, 48000 Hz, 1 channel, 2.0 s; start "
                        "2024-06-15 12:33:00 from the name (YYYYMMDD~hhmmssZ))"));
  EXPECT_THAT(dry.Out, HasSubstr("  note: shorter than a minute"));
  EXPECT_FALSE(fs::exists(out));

  const test::TProcessRun first = Import({"--year-folders", "--to=" + out, in});
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_THAT(first.Out, HasSubstr("imported: "));
  EXPECT_THAT(first.Err, HasSubstr("pellmark import: 1 imported, 0 already imported, 0 failed"));
  EXPECT_TRUE(fs::exists(dir / "out" / "2024" / "06151233_gqrx_137100000.wav"));

  // Again, with a file that is no recording: the first is skipped, the second fails (3).
  test::WriteFile(dir / "in" / "broken.wav", "no sound here");
  const test::TProcessRun second = Import({"--year-folders", "--to", out, in});
  EXPECT_EQ(second.ExitCode, 3);
  EXPECT_THAT(second.Out, HasSubstr("already imported: " + in + "/gqrx_20240615_123300_137100000.wav as " +
                                    out + "/2024/06151233_gqrx_137100000.wav"));
  EXPECT_THAT(second.Out, HasSubstr("failed: " + in + "/broken.wav: not a sound file libsndfile reads"));
  EXPECT_THAT(second.Err, HasSubstr("pellmark import: " + in + "/broken.wav: not a sound file"));
  EXPECT_THAT(second.Err, HasSubstr("0 imported, 1 already imported, 1 failed"));
}

TEST(ImportCommand, UsageErrorsAndHelp) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--to"}, {"--bogus", "x.wav"}, {"--to=", "x.wav"}}) {
    const test::TProcessRun run = Import(args);
    EXPECT_EQ(run.ExitCode, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(run.Err, HasSubstr("Try 'pellmark import --help'."));
  }
  const test::TProcessRun help = Import({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  for (const char* text : {"YYYYMMDD~hhmmssZ", "gqrx", "SDR++", "UUUUUUUUUU", "MMDDhhmm (at the start)",
                           "modification time less its duration", "Exit status:", "130"}) {
    EXPECT_THAT(help.Out, HasSubstr(text));
  }
}

TEST(ImportCommand, AFolderThatCannotTakeTheImportIsAnError) {
  const test::TempDir dir;
  test::WriteFile(dir / "file", "");
  const test::TProcessRun run = Import({"--to", (dir / "file" / "sub").string(), (dir / "file").string()});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Err, HasSubstr("cannot create"));
  EXPECT_THAT(run.Out, Not(HasSubstr("imported")));
}

}  // namespace
}  // namespace pellmark::app
