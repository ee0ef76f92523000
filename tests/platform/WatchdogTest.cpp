// The watchdog ends a stuck process with the status it was given and its message. Each case
// runs in a child that arms it and then waits for nothing but the signal; the test waits for
// the child's end, not for time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/Watchdog.hpp"

namespace pellmark::platform {
namespace {

using namespace std::chrono_literals;

struct TEnd {
  int Status = -1;  // the exit status, or -1 when it did not exit
  std::string Err;
};

// Runs arm in a child whose standard error goes to a pipe, then has it wait for signals.
TEnd RunStuck(const std::function<void()>& arm) {
  int err[2];
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], STDERR_FILENO);
    arm();
    for (;;) ::pause();
  }
  ::close(err[1]);
  TEnd end;
  char buffer[256];
  for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
    end.Err.append(buffer, static_cast<size_t>(got));
  ::close(err[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) end.Status = WEXITSTATUS(status);
  return end;
}

TEST(Watchdog, AStuckProcessEndsWithTheStatusAndMessageItWasGiven) {
  for (const int status : {0, 1, 3, 7, 124}) {
    SCOPED_TRACE(status);
    const std::string message = "stopped with " + std::to_string(status);
    const TEnd end = RunStuck([&] { ArmWatchdog(1ms, message, status); });
    EXPECT_EQ(end.Status, status);
    EXPECT_EQ(end.Err, message + "\n");
  }
}

TEST(Watchdog, ALaterLimitReplacesTheEarlierOne) {
  const TEnd end = RunStuck([] {
    ArmWatchdog(1h, "the first", 5);
    ArmWatchdog(1ms, "the second", 6);
  });
  EXPECT_EQ(end.Status, 6);
  EXPECT_EQ(end.Err, "the second\n");
}

}  // namespace
}  // namespace pellmark::platform
