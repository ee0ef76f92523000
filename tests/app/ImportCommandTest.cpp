// `pellmark import` as a user runs it: what it says per file, the count at the end, and its
// exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// A folder imported into itself, however the two are spelled, imports its recordings once: the
// outputs of one run are not the sources of the next (which would add -1, -1-1, ... each time).
TEST(ImportCommand, AFolderImportedIntoItselfImportsItsOwnOutputsNever) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // "D" stands for the folder, "L" for a symbolic link to it,
                                    // "D/*.wav" for the WAV files in it at the time
    const char* Folder;             // the working folder: "", "D"
    const char* Output;             // the output, relative to the folder
  };
  const TCase cases[] = {
      {"--to D D", {"--to", "D", "D"}, "", "06151233_gqrx_137100000.wav"},
      {"from inside D, no --to", {"."}, "D", "06151233_gqrx_137100000.wav"},
      {"year folders", {"--year-folders", "--to", "D", "D"}, "", "2024/06151233_gqrx_137100000.wav"},
      {"through a link, spelled apart", {"--to", "L/", "D/."}, "", "06151233_gqrx_137100000.wav"},
      {"the files by name (as a shell expands D/*.wav)",
       {"--to", "D", "D/*.wav"},
       "",
       "06151233_gqrx_137100000.wav"},
  };
  synth::TSynthOptions options;
  options.Duration = 2;
  options.SampleRate = 48000;
  const synth::TRecording recording = synth::Synthesise(options);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const test::TempDir dir;
    const fs::path folder = dir / "recordings";
    fs::create_directories(folder);
    fs::create_directory_symlink(folder, dir / "link");
    synth::WriteWave(folder / "gqrx_20240615_123300_137100000.wav", recording);
    const auto spelled = [&](const std::string& arg) {
      if (arg == "D" || arg.starts_with("D/")) return folder.string() + arg.substr(1);
      if (arg.starts_with("L/")) return (dir / "link").string() + arg.substr(1);
      return arg;
    };
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(run);
      test::TProcess process;
      process.Args = {PELLMARK_EXE, "import"};
      for (const std::string& arg : c.Args) {
        if (arg != "D/*.wav") {
          process.Args.push_back(spelled(arg));
          continue;
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
          if (entry.path().extension() == ".wav") files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        process.Args.insert(process.Args.end(), files.begin(), files.end());
      }
      if (c.Folder[0] != '\0') process.Folder = folder;
      const test::TProcessRun result = test::RunProcess(process);
      EXPECT_EQ(result.ExitCode, 0) << result.Err;
      EXPECT_THAT(result.Err,
                  HasSubstr(run == 0 ? "1 imported, 0 already imported, 0 failed" : " 0 imported, "));
      std::vector<std::string> sounds;
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".wav") sounds.push_back(fs::relative(entry.path(), folder).string());
      }
      std::sort(sounds.begin(), sounds.end());
      EXPECT_EQ(sounds, (std::vector<std::string>{c.Output, "gqrx_20240615_123300_137100000.wav"}));
    }
  }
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
