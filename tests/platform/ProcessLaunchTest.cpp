#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/ProcessLaunch.hpp"
#include "support/TempDir.hpp"
#include "support/WaitUntil.hpp"

namespace pellmark::platform {
namespace {

using ::testing::HasSubstr;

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
    const std::string report = Report();
    const bool written =
        pellmark::test::WaitUntil([&] { return std::filesystem::exists(report); }, std::chrono::seconds(10));
    return written ? pellmark::test::ReadFile(report) : std::string();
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
  const bool started = launcher_.Launch(PELLMARK_LAUNCH_PROBE, parameters, folder).Started();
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
  ASSERT_TRUE(launcher_.Launch(PELLMARK_LAUNCH_PROBE, "", "").Started());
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
  ASSERT_TRUE(launcher_.Launch(relative, "relative", folder).Started());
  EXPECT_THAT(WaitForReport(), HasSubstr("argc=2\narg=relative\ncwd=" + folder + "\n"));
}

// A start that fails is known at once, with its reason; nothing ran.
TEST_F(ProcessLaunchTest, AFailedStartSaysWhyAtOnce) {
  const std::string not_executable = pellmark::test::WriteFile(dir_ / "script", "#!/bin/sh\n").string();
  const struct {
    std::string program, parameters, folder, reason;
  } cases[] = {
      {(dir_ / "no such program").string(), "x", "", "No such file or directory"},
      {not_executable, "x", "", "Permission denied"},
      {dir_.Path().string(), "x", "", "Permission denied"},
      {"pellmark-no-such-program-on-path", "x", "", "No such file or directory"},
      {PELLMARK_LAUNCH_PROBE, std::string(200000, 'x'), "", "Argument list too long"},
      {PELLMARK_LAUNCH_PROBE, "x", (dir_ / "no such folder").string(), "no such folder is not a folder"},
      {"", "x", "", "no program is named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const TLaunch launch = launcher_.Launch(c.program, c.parameters, c.folder);
    EXPECT_FALSE(launch.Started());
    EXPECT_THAT(launch.Error, HasSubstr(c.reason));
    if (!c.program.empty()) {
      EXPECT_THAT(launch.Error, HasSubstr("cannot start " + c.program + ": "));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Report()));
  EXPECT_EQ(launcher_.Running(), 0u);
}

// A child's end is known without waiting, and asking for it collects the child: no zombie
// (which keeps its /proc entry until collected) is left.
TEST_F(ProcessLaunchTest, AChildsEndIsKnownAndTheChildCollected) {
  setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  setenv("PELLMARK_FAKE_DECODER_HOLD_MS", "0", 1);
  const struct {
    const char* mode;
    std::string end;
    bool failed;
  } cases[] = {
      {"never-start", "exited with status 1", true},
      {"crash", "was killed by signal 6 (Aborted)", true},
      {"silent", "exited with status 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("PELLMARK_FAKE_DECODER_MODE", c.mode, 1);
    const TLaunch launch = launcher_.Launch(PELLMARK_FAKE_DECODER, "in out", "");
    ASSERT_TRUE(launch.Started()) << launch.Error;
    std::optional<TChildEnd> end;
    pellmark::test::WaitUntil([&] { return (end = launcher_.Ended(launch.Pid)).has_value(); },
                              std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "never seen to end";
    EXPECT_EQ(end->Text(), c.end);
    EXPECT_EQ(end->Failed(), c.failed);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(launch.Pid))) << "left a zombie";
    EXPECT_EQ(launcher_.Ended(launch.Pid)->Text(), c.end);  // asked again, the same answer
  }
  EXPECT_EQ(launcher_.Running(), 0u);
  EXPECT_FALSE(launcher_.Ended(::getpid()).has_value());  // not a child of ours
  unsetenv("PELLMARK_FAKE_DECODER_MODE");
  unsetenv("PELLMARK_FAKE_DECODER_HOLD_MS");
  unsetenv("QUENMOOR_RUNTIME_DIR");
}

}  // namespace
}  // namespace pellmark::platform
