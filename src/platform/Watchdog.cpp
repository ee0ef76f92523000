/*
 * Ends the process from a SIGALRM handler when a time limit runs out. ArmWatchdog prepares the
 * message and status in static storage, installs the handler and starts the timer; the process has
 * one such timer, so one limit at a time.
 */
#include "platform/Watchdog.hpp"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

namespace pellmark::platform {

namespace {

// A signal handler can reach nothing else: the message is copied here when the limit is set.
char watchdog_message[512];
size_t watchdog_length = 0;
volatile std::sig_atomic_t watchdog_status = 1;

extern "C" void OnWatchdog(int) {
  (void)!::write(STDERR_FILENO, watchdog_message, watchdog_length);
  ::_exit(watchdog_status);
}

void SetTimer(double seconds) {
  itimerval timer{};
  if (seconds > 0) {
    const double whole = std::floor(seconds);
    timer.it_value.tv_sec = static_cast<time_t>(whole);
    // At least 1, since an all-zero timer value means stop: 2.5 gives 2 s and 500000 us, 3.0 gives
    // 3 s and 1 us.
    timer.it_value.tv_usec = std::max<suseconds_t>(1, static_cast<suseconds_t>((seconds - whole) * 1e6));
  }
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

void ArmWatchdog(std::chrono::duration<double> limit, const std::string& message, int status) {
  // Stopped first, so an earlier limit cannot fire while its message is being replaced.
  SetTimer(0);
  if (!(limit.count() > 0)) return;
  const std::string line = message + "\n";
  watchdog_length = std::min(line.size(), sizeof watchdog_message);
  std::memcpy(watchdog_message, line.data(), watchdog_length);
  watchdog_status = status;
  struct sigaction action {};
  action.sa_handler = OnWatchdog;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  SetTimer(limit.count());
}

void DisarmWatchdog() { SetTimer(0); }

}  // namespace pellmark::platform
