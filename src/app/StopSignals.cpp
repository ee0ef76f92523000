/*
 * Counts stop signals in a handler and lets the program poll the count. The state is file-wide
 * because a handler receives no object, so the constructor resets it and saves the old actions for
 * the destructor.
 */
#include "app/StopSignals.hpp"

#include <signal.h>

#include <csignal>

#include "core/ExitStatus.hpp"

namespace pellmark::app {

namespace {

volatile std::sig_atomic_t stop_count = 0;
volatile std::sig_atomic_t first_signal = 0;
struct sigaction saved_int {};
struct sigaction saved_term {};

extern "C" void OnStopRequestSignal(int signal_number) {
  // The signal is blocked while its handler runs, so a second one raised below takes effect on
  // return.
  const std::sig_atomic_t seen = stop_count;
  stop_count = seen + 1;
  if (seen == 0) {
    first_signal = signal_number;
    return;
  }
  // Asked twice: the user means it. The default action ends the program as the signal would.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

TStopSignals::TStopSignals() {
  stop_count = 0;
  first_signal = 0;
  struct sigaction action {};
  // The flags stay zero, so without SA_RESTART a blocking system call may fail with EINTR.
  action.sa_handler = OnStopRequestSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_int);
  sigaction(SIGTERM, &action, &saved_term);
}

TStopSignals::~TStopSignals() {
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGTERM, &saved_term, nullptr);
}

bool TStopSignals::Signalled() { return stop_count > 0; }

int TStopSignals::ExitStatus() {
  switch (first_signal) {
    case SIGINT:
      return exitstatus::kInterrupted;
    case SIGTERM:
      return exitstatus::kTerminated;
    default:
      return exitstatus::kOk;
  }
}

}  // namespace pellmark::app
