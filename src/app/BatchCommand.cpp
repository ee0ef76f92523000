#include "app/BatchCommand.hpp"

#include <signal.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/BatchView.hpp"
#include "batch/MainCore.hpp"
#include "core/ExitStatus.hpp"
#include "pellmark/Version.hpp"
#include "platform/Clock.hpp"
#include "platform/ExePath.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::app {

namespace {

struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TBatchOptions {
  std::optional<std::string> Source;
  std::optional<std::string> Dest;
  std::optional<std::string> PassList;
  bool Help = false;
};

volatile std::sig_atomic_t stop_signals = 0;

extern "C" void OnStopSignal(int signal_number) {
  const std::sig_atomic_t seen = stop_signals;
  stop_signals = seen + 1;
  if (seen > 0) {
    // Asked twice: the user means it. The default action ends the program as the signal would.
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
  }
}

// SIGINT and SIGTERM set the stop flag while the run lasts; the previous actions come back
// when it ends.
class TStopSignals {
 public:
  TStopSignals() {
    stop_signals = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_int_);
    sigaction(SIGTERM, &action, &saved_term_);
  }
  ~TStopSignals() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGTERM, &saved_term_, nullptr);
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;
  static bool Signalled() { return stop_signals > 0; }

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_term_ {};
};

std::string OptionValue(std::span<const std::string_view> args, size_t& i, std::string_view name) {
  const std::string_view arg = args[i];
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
    return std::string(arg.substr(name.size() + 1));
  }
  if (++i == args.size()) throw TUsageError(std::string(name) + " wants a value");
  return std::string(args[i]);
}

bool IsOption(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
}

TBatchOptions ParseOptions(std::span<const std::string_view> args) {
  TBatchOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (IsOption(arg, "--source")) {
      options.Source = OptionValue(args, i, "--source");
    } else if (IsOption(arg, "--dest")) {
      options.Dest = OptionValue(args, i, "--dest");
    } else if (IsOption(arg, "--pass-list")) {
      options.PassList = OptionValue(args, i, "--pass-list");
    } else {
      throw TUsageError("unknown argument '" + std::string(arg) + "'");
    }
  }
  return options;
}

// The folders and the file named on the command line must be there: a typing error would
// otherwise cost a start wait for every recording.
void CheckPaths(const TBatchOptions& options) {
  std::error_code ec;
  for (const auto& [value, what] :
       {std::pair{&options.Source, "--source"}, std::pair{&options.Dest, "--dest"}}) {
    if (*value && (value->value().empty() || !std::filesystem::is_directory(value->value(), ec))) {
      throw TUsageError(std::string(what) + ": '" + value->value() + "' is not a folder");
    }
  }
  if (options.PassList && !std::filesystem::is_regular_file(*options.PassList, ec)) {
    throw TUsageError("--pass-list: '" + *options.PassList + "' is not a file");
  }
}

std::string FileVersion() {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionPatch) + "." + std::to_string(kVersionTweak);
}

// Start-up, the run and the close; the options are undone before the settings are written.
int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const TStopSignals signals;
  TBatchView view(out, err, err_is_terminal);
  settings::RegistryStore store(settings::RegistryStore::DefaultPath());
  const platform::TSystemClock clock;
  platform::TSleeper sleeper;
  batch::TMainCore core(
      view, batch::TMainCoreServices{store, clock, sleeper, [] { return platform::GetTimeZoneInformation(); },
                                     platform::ExeBaseName(), FileVersion()});
  view.SetStopSource(&TStopSignals::Signalled, [&core] { core.ButtonTimeoutClick(); });

  core.FormCreate();
  if (view.TerminateRequested()) {
    core.FormDestroy();
    return 2;
  }
  const std::string stored_source = core.SourcePath();
  const std::string stored_dest = core.DestPath();
  int status = 0;
  bool ran = false;
  try {
    if (options.PassList) {
      view.SetPassListAnswer(*options.PassList);
      core.MenuPasslistLoadClick();
    }
    if (options.Source) core.SetSourcePath(*options.Source);
    if (options.Dest) {
      core.SetDestPath(*options.Dest);
    } else if (core.DestPath().empty()) {
      core.SetDestPath(core.SourcePath());  // as opening a folder in the window does
    }
    std::error_code ec;
    if (core.SourcePath().empty()) {
      err << "pellmark --batch: no source folder: give --source DIR (none is stored yet)\n";
      status = 1;
    } else if (!std::filesystem::is_directory(core.SourcePath(), ec) ||
               !std::filesystem::is_directory(core.DestPath(), ec)) {
      // Stored folders are checked as those of the command line are: a destination that is
      // not there would fail every recording with "cannot create the image".
      const bool source = !std::filesystem::is_directory(core.SourcePath(), ec);
      err << "pellmark --batch: the stored " << (source ? "source" : "destination") << " folder '"
          << (source ? core.SourcePath() : core.DestPath()) << "' is not a folder: give "
          << (source ? "--source" : "--dest") << " DIR or make it\n";
      status = exitstatus::kError;
    } else {
      core.ProcessFolder();
      // Refused because another run holds the folders: its message is out already.
      ran = core.RunRefusal().empty();
      // A run stopped by a decoder lock held elsewhere decoded nothing more: not a success.
      if (!ran || !core.RunFailure().empty()) status = exitstatus::kError;
    }
  } catch (const std::exception& e) {
    view.EndStatusLine();
    err << "pellmark --batch: " << e.what() << '\n';
    status = 1;
  }
  core.SetSourcePath(stored_source);
  core.SetDestPath(stored_dest);
  // The settings first: a reader of standard output that goes away early must not cost them.
  core.FormDestroy();
  view.EndStatusLine();
  if (ran) view.PrintLists();
  // The run itself went as its status says; settings the store refused (already named on
  // standard error) still make a cron job's run a failure.
  if (core.SettingsLost() && status == exitstatus::kOk) status = exitstatus::kError;
  return status;
}

}  // namespace

void PrintBatchUsage(std::ostream& out) {
  out << "Usage: pellmark --batch [--source DIR] [--dest DIR] [--pass-list FILE]\n"
         "Runs the window's \"Scan folder\" once without the window: every recording of the source\n"
         "folder is analysed, matched with its pass and handed to the decoder (and, for NOAA\n"
         "with the overlay option on, to the tracker), with the settings the window keeps.\n"
         "\n"
         "  --source DIR      the folder of recordings, instead of the stored one\n"
         "  --dest DIR        the folder for the images, instead of the stored one (when\n"
         "                    neither is given and none is stored, the source folder)\n"
         "  --pass-list FILE  read the passes from FILE instead of the tracker's pass list\n"
         "  --help\n"
         "These hold for this run only; the stored settings are written back unchanged.\n"
         "\n"
         "Standard error: one line per recording as the run goes (NAME  CLASS  PASS  OUTCOME,\n"
         "'-' where there is none), the messages the window would show, and on a terminal the\n"
         "countdowns on one line. Standard output, at the end: the lists \" Files found \",\n"
         "\" Processing log \" and \" Files skipped \", each caption on its own line followed by\n"
         "the list's lines as the window shows them.\n"
         "\n"
         "SIGINT (Ctrl-C) or SIGTERM: the waits end after their current step, no overlay is\n"
         "started and the run ends after the current recording; a running decoder is left to\n"
         "finish; the settings are written. A second signal ends the program at once.\n"
         "\n"
         "Another run over the same source or destination folder (a cron job, the window) makes\n"
         "this one stop at once, touching nothing, with exit status 1; so does a stored source or\n"
         "destination folder that is not there. No decoder is started while another program holds\n"
         "the decoder lock; when it has held it for 300 s of this run in all, the run stops with\n"
         "exit status 1.\n"
         "\n"
         "Exit status: 0 the run ran (files skipped or not), 2 a companion program (Dunmerrow or\n"
         "Orbelin) is not registered, 1 any other error (also when the settings could not be\n"
         "written back).\n";
}

int RunBatchCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    bool err_is_terminal) {
  TBatchOptions options;
  try {
    options = ParseOptions(args);
    if (options.Help) {
      PrintBatchUsage(out);
      return 0;
    }
    CheckPaths(options);
  } catch (const TUsageError& e) {
    err << "pellmark --batch: " << e.what() << "\nTry 'pellmark --batch --help'.\n";
    return 1;
  }
  try {
    return RunBatch(options, out, err, err_is_terminal);
  } catch (const std::exception& e) {
    err << "pellmark --batch: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace pellmark::app
