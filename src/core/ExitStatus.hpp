#pragma once

// The exit statuses every Pellmark program uses, so scripts and cron jobs can tell a usage
// mistake from a run that went wrong. The numbers are kept stable: they are documented in each
// program's --help and in the README.
namespace pellmark::exitstatus {

// Everything asked for was done (or skipped for a reason the run lists).
inline constexpr int kOk = 0;
// An error that is not the caller's: a file that cannot be written, a refused start-up.
inline constexpr int kError = 1;
// The command line was wrong: an unknown option, a missing value, a bad number.
inline constexpr int kUsage = 2;
// The run went through but at least one recording failed.
inline constexpr int kFailed = 3;
// Stopped by a signal, as shells report it (128 + the signal's number).
inline constexpr int kInterrupted = 130;  // SIGINT
inline constexpr int kTerminated = 143;   // SIGTERM

// The text the programs' --help prints for the table above.
inline constexpr const char* kHelpText =
    "Exit status:\n"
    "  0    everything was done (recordings skipped for a listed reason count as handled)\n"
    "  1    an error that stopped the program (a file it could not read or write, ...)\n"
    "  2    usage error: an unknown option or a bad value on the command line\n"
    "  3    the run went through, but at least one recording failed\n"
    "  130  stopped by SIGINT (Ctrl-C); 143 stopped by SIGTERM\n";

}  // namespace pellmark::exitstatus
