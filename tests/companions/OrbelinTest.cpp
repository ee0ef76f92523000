// The built tracker as Pellmark runs it: the pass id as its one argument in the results
// folder, and its registration in a settings store of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryStore.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/Replacements.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return {names.begin(), names.end()};
}

class Orbelin : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUENMOOR_REGISTRY", Store().c_str(), 1);
    fs::create_directories(dir_ / "results");
  }

  fs::path Store() const { return dir_ / "registry.reg"; }
  fs::path Results() const { return dir_ / "results"; }

  // Runs orbelin in folder with these arguments, no shell, its output kept.
  TProcessRun Run(const fs::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> all = {ORBELIN_EXE};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess({std::move(all), {}, folder});
  }

  TempDir dir_;
};

constexpr const char* kPassList =
    "06151230 S 15 NOAA 14\r\n"
    "06151300AB1 N x 901 NOAA 15\r\n"
    "200006151400 N 12 NOAA 18\r\n";

TEST_F(Orbelin, WritesTheThreeFilesOfThePassForEachLayout) {
  WriteFile(Results() / "PassList.txt", kPassList);
  struct Case {
    const char* id;
    const char* time_key;
    int lines;
    const char* direction;
  } cases[] = {
      {"06151230", "06151230", 1800, "S"},
      {"06151300ab1", "06151300", 1920, "N"},
      {"06151400", "06151400", 1440, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string key = c.time_key;
    const TProcessRun run = Run(Results(), {c.id});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("wrote " + key + "ovl.txt, " + key + "pass.dat and " + key + "ovl.bmp"),
              std::string::npos)
        << run.Out;

    const std::string bmp = ReadFile(Results() / (key + "ovl.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    int32_t width = 0, height = 0;
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    EXPECT_EQ(width, 2080);
    EXPECT_EQ(height, c.lines);

    const std::string data = ReadFile(Results() / (key + "pass.dat"));
    EXPECT_NE(data.find("TimeKey=" + key + "\n"), std::string::npos) << data;
    EXPECT_NE(data.find(std::string("Direction=") + c.direction + "\n"), std::string::npos) << data;
    EXPECT_NE(ReadFile(Results() / (key + "ovl.txt")).find("Start:      06-15 "), std::string::npos);
  }
  EXPECT_EQ(Names(Results()).size(), 1u + 3 * 3) << "temporary files left behind";
}

TEST_F(Orbelin, AnUnknownPassOrAMissingListWritesNothing) {
  const TProcessRun missing = Run(Results(), {"06151230"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(
      missing.Err.find("cannot read the pass list " + (fs::canonical(Results()) / "PassList.txt").string()),
      std::string::npos)
      << missing.Err;

  WriteFile(Results() / "PassList.txt", kPassList);
  for (const char* id : {"06151231", "06151300", "2000"}) {
    SCOPED_TRACE(id);
    const TProcessRun run = Run(Results(), {id});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find(std::string("no pass ") + id + " in "), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_EQ(Names(Results()), (std::vector<std::string>{"PassList.txt"}));
}

// Stuck past its time limit (a microsecond here: no overlay is drawn by then), the tracker
// ends with a message rather than keep the controller waiting.
TEST_F(Orbelin, ARunPastItsTimeLimitEndsWithAMessage) {
  WriteFile(Results() / "PassList.txt", kPassList);
  const TProcessRun run = Run(Results(), {"--time-limit", "0.000001", "06151230"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("orbelin: the overlay ran past its time limit"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(Results() / "06151230ovl.bmp"));
  const TProcessRun unlimited = Run(Results(), {"--time-limit", "0", "06151230"});
  EXPECT_EQ(unlimited.ExitCode, 0) << unlimited.Err;
}

TEST_F(Orbelin, RegistersItsPathAndTheResultsFolder) {
  TReplacementCount replacements(Store());
  const TProcessRun run = Run(dir_.Path(), {"--register", "--results", "new results/inner"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(replacements.Count(), 1);  // both values in one write of the store
  const std::string folder = (fs::canonical(dir_.Path()) / "new results" / "inner").string() + "/";
  EXPECT_TRUE(fs::is_directory(folder));
  const settings::RegistryStore store(Store());
  EXPECT_EQ(settings::GetAppPath(store, "Orbelin"), fs::canonical(ORBELIN_EXE).string());
  EXPECT_EQ(settings::GetTrackerResultsPath(store), folder);
  EXPECT_NE(run.Out.find("registered"), std::string::npos);
}

TEST_F(Orbelin, CommandLine) {
  const TProcessRun help = Run(dir_.Path(), {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("Usage: orbelin PASSID"), std::string::npos);
  const TProcessRun version = Run(dir_.Path(), {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out.rfind("orbelin ", 0), 0u);

  const std::vector<std::vector<std::string>> usage = {{},
                                                       {"--register"},
                                                       {"--register", "--results"},
                                                       {"--results", "x", "06151230"},
                                                       {"--register", "--results", "x", "06151230"},
                                                       {"06151230", "06151300"},
                                                       {"--bogus"},
                                                       {"--time-limit", "soon", "06151230"}};
  for (const auto& args : usage) {
    const TProcessRun run = Run(dir_.Path(), args);
    EXPECT_EQ(run.ExitCode, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(run.Err.find("Try 'orbelin --help'."), std::string::npos) << run.Err;
  }
  EXPECT_FALSE(fs::exists(Store()));
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

}  // namespace
}  // namespace pellmark::test
