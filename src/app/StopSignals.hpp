#pragma once
// SIGINT and SIGTERM as a request to stop, for the commands that work through many files:
// while an object lives, the first of them only sets a flag that the command reads between
// steps; a second ends the program at once, as the signal would have. The previous actions
// come back when the object goes. Only one may live at a time.
namespace pellmark::app {

class TStopSignals {
 public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  static bool Signalled();
  // The exit status a shell reports for the first signal (130, 143), or 0 when none came.
  static int ExitStatus();
};

}  // namespace pellmark::app
