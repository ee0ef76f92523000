#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ProcessLaunch.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

class ProcessLaunchTest : public ::testing::Test {
 protected:
  ProcessLaunchTest() { setenv("PELLMARK_PROBE_OUT", Report().c_str(), 1); }
  ~ProcessLaunchTest() override {
    unsetenv("PELLMARK_PROBE_OUT");
    unsetenv("PELLMARK_PROBE_HOLD_MS");
  }
  std::string Report() const { return (dir_ / "probe.txt").string(); }

  // What the probe wrote, once it has (empty after 10 s).
  std::string WaitForReport() const {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      std::ifstream in(Report());
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }

  pellmark::test::TempDir dir_;
  TSpawnLauncher launcher_;
};

TEST_F(ProcessLaunchTest, TheOneParameterStringArrivesUnchangedInTheWorkingFolderWithAFreshStart) {
  const std::string folder = (dir_ / "work folder").string();
  std::filesystem::create_directory(folder);
  const std::string parameters = "/data/my wav's/0615 1230.wav  \"$HOME\" `x` *.png;|&";
  // What we block or ignore ourselves must not reach the companion.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  sigset_t block, saved_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &saved_mask);
  const bool started = launcher_.Launch(PELLMARK_LAUNCH_PROBE, parameters, folder);
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  sigaction(SIGINT, &saved, nullptr);
  ASSERT_TRUE(started);

  const std::string report = WaitForReport();
  EXPECT_THAT(report, HasSubstr("argc=2\narg=" + parameters + "\ncwd=" + folder + "\n"));
  EXPECT_THAT(report, HasSubstr("session leader=yes\n"));
  EXPECT_THAT(report, HasSubstr("stdin null=yes\n"));
  EXPECT_THAT(report, HasSubstr("stdout is stderr=yes\n"));
  EXPECT_THAT(report, HasSubstr("fds=0,1,2\n"));
  EXPECT_THAT(report, HasSubstr("sigint blocked=no\nsigint default=yes\n"));
}

TEST_F(ProcessLaunchTest, WithoutAFolderTheChildStartsInOurs) {
  ASSERT_TRUE(launcher_.Launch(PELLMARK_LAUNCH_PROBE, "", ""));
  EXPECT_THAT(WaitForReport(),
              HasSubstr("argc=2\narg=\ncwd=" + std::filesystem::current_path().string() + "\n"));
}

// A companion registered by a path relative to where it was registered from (our folder), started
// in another working folder: the path is ours, not the child's.
TEST_F(ProcessLaunchTest, ARelativeProgramPathIsTakenFromOurFolderNotTheChilds) {
  const std::string folder = (dir_ / "work").string();
  std::filesystem::create_directory(folder);
  std::string relative = std::filesystem::relative(PELLMARK_LAUNCH_PROBE).string();
  if (relative.find('/') == std::string::npos) relative = "./" + relative;
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / relative));
  ASSERT_TRUE(launcher_.Launch(relative, "relative", folder));
  EXPECT_THAT(WaitForReport(), HasSubstr("argc=2\narg=relative\ncwd=" + folder + "\n"));
}

TEST_F(ProcessLaunchTest, AFailedStartIsAnAnswerNotAnError) {
  EXPECT_FALSE(launcher_.Launch((dir_ / "no such program").string(), "x", ""));
  EXPECT_FALSE(launcher_.Launch(PELLMARK_LAUNCH_PROBE, "x", (dir_ / "no such folder").string()));
  EXPECT_FALSE(launcher_.Launch("", "x", ""));
  EXPECT_FALSE(launcher_.Launch("pellmark-no-such-program-on-path", "x", ""));
  EXPECT_FALSE(std::filesystem::exists(Report()));
}

// A zombie keeps its /proc entry until its parent collects it.
TEST_F(ProcessLaunchTest, ChildrenAreReapedWhenTheyEndWhileWeGoOn) {
  setenv("PELLMARK_PROBE_HOLD_MS", "50", 1);
  const std::optional<pid_t> pid = launcher_.Spawn(PELLMARK_LAUNCH_PROBE, "x", "");
  ASSERT_TRUE(pid.has_value());
  const std::string proc = "/proc/" + std::to_string(*pid);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (std::filesystem::exists(proc) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(std::filesystem::exists(proc)) << "the child was left a zombie";
}

}  // namespace
}  // namespace pellmark::platform
