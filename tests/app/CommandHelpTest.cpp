// Every program and command answers --help and --version, and each help (the man pages are
// made from them) names every option its command line takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/AnalyseCommand.hpp"
#include "app/ArchiveCommand.hpp"
#include "app/BatchCommand.hpp"
#include "app/ImportCommand.hpp"
#include "app/Synopsis.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::app {
namespace {

using ::testing::IsEmpty;

struct TCommand {
  const char* Name;
  void (*PrintUsage)(std::ostream&);
  std::vector<std::string> (*Undocumented)(std::string_view);
};

const TCommand kCommands[] = {
    {"analyse", PrintAnalyseUsage, UndocumentedAnalyseOptions},
    {"archive", PrintArchiveUsage, UndocumentedArchiveOptions},
    {"--batch", PrintBatchUsage, UndocumentedBatchOptions},
    {"import", PrintImportUsage, UndocumentedImportOptions},
};

TEST(CommandHelp, EachCommandsHelpAndTheProgramsNameEveryOption) {
  std::ostringstream program;
  PrintProgramUsage(program);
  for (const TCommand& command : kCommands) {
    SCOPED_TRACE(command.Name);
    std::ostringstream own;
    command.PrintUsage(own);
    EXPECT_THAT(command.Undocumented(own.str()), IsEmpty());
    EXPECT_THAT(command.Undocumented(program.str()), IsEmpty());
  }
}

TEST(CommandHelp, EveryProgramAndCommandAnswersHelpAndVersion) {
  const test::TempDir dir;
  const std::map<std::string, std::string> env{{"QUENMOOR_REGISTRY", (dir / "registry.reg").string()},
                                               {"QUENMOOR_RUNTIME_DIR", (dir / "runtime").string()}};
  const struct {
    std::vector<std::string> Words;
    std::string Version;
  } programs[] = {
      {{PELLMARK_EXE}, "pellmark"},
      {{PELLMARK_EXE, "analyse"}, "pellmark"},
      {{PELLMARK_EXE, "archive"}, "pellmark"},
      {{PELLMARK_EXE, "--batch"}, "pellmark"},
      {{PELLMARK_EXE, "import"}, "pellmark"},
      {{DUNMERROW_EXE}, "dunmerrow"},
      {{ORBELIN_EXE}, "orbelin"},
      {{PELLMARK_SYNTH_EXE}, "pellmark-synth"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.Words.back());
    for (const char* ask : {"--version", "-V"}) {
      std::vector<std::string> args = p.Words;
      args.push_back(ask);
      const test::TProcessRun run = test::RunProcess({args, env, dir.Path()});
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_EQ(run.Out, p.Version + " " PELLMARK_VERSION "\n");
    }
    for (const char* ask : {"--help", "-h"}) {
      std::vector<std::string> args = p.Words;
      args.push_back(ask);
      const test::TProcessRun run = test::RunProcess({args, env, dir.Path()});
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_THAT(run.Out, ::testing::HasSubstr("Exit status"));
      EXPECT_THAT(run.Out, ::testing::HasSubstr("--version"));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "registry.reg"));
}

}  // namespace
}  // namespace pellmark::app
