#pragma once
// `pellmark --batch [--source DIR] [--dest DIR] [--pass-list FILE] [--products LIST] [--redo]`:
// the run the window's "Scan folder" makes, without a window, for cron jobs and archives. Start-up is the
// window's (settings store, companion programs, pass list, settings); then one run; then the close, which
// writes the settings back but for the folders. The options hold for this run only; the stored
// folders are never written, so folders the window stores while the run goes stay.
//
// Standard error gets warnings before the run (no pass list, no results folder, a decoder
// that cannot be run), one line per recording as the run goes ("[n/N] NAME  CLASS  PASS
// OUTCOME" and the time left), the messages the window would show, on a terminal the
// countdowns on one line rewritten in place, and a summary line at the end. Standard output
// gets, at the end, the lists " Files found ", " Processing log " and " Files skipped ", each
// caption on a line of its own followed by the list's lines exactly as the list holds them.
//
// SIGINT and SIGTERM act as Esc: the waits end after their current step, no overlay is
// started, the run ends after the current recording, a running decoder is left to finish,
// and the settings are written. A second signal ends the program at once.
//
// Exit status (core/ExitStatus.hpp): 0 every recording handled (decoded, already done or
// skipped for a listed reason), 3 at least one failed, 130/143 stopped by SIGINT/SIGTERM,
// 2 bad options (also a folder or file named that is not there), 1 any other error (a
// companion not registered, another run holding the folders, settings not written back).
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::app {

// args: the words after "--batch". err_is_terminal: whether err is a terminal, which gets the
// rewritten status line.
int RunBatchCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    bool err_is_terminal);

// How a run ended, for its exit status.
struct TBatchEnd {
  int Status = 0;             // what start-up and the run came to: 0, 1 (an error stopped it) or 2
  int Failed = 0;             // recordings that failed in a run that went through
  bool SettingsLost = false;  // settings the store would not take back
  int SignalStatus = 0;       // 130 or 143 when a signal stopped the run, else 0
};

// A signal's status first; then an error or usage error stays what it is, whatever failed
// before it (a run stopped by a decoder lock held elsewhere is an error, not a failed
// recording); settings lost make a run that went through an error; failed recordings make a
// success 3.
int BatchExitStatus(const TBatchEnd& end);

void PrintBatchUsage(std::ostream& out);
// The command's options the text does not name.
std::vector<std::string> UndocumentedBatchOptions(std::string_view text);

}  // namespace pellmark::app
