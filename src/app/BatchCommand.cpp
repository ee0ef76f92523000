#include "app/BatchCommand.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/BatchView.hpp"
#include "app/ProductsOption.hpp"
#include "app/StopSignals.hpp"
#include "app/Synopsis.hpp"
#include "batch/MainCore.hpp"
#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "pellmark/Version.hpp"
#include "platform/Clock.hpp"
#include "platform/ExePath.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::app {

namespace {

struct TBatchOptions {
  std::optional<std::string> Source;
  std::optional<std::string> Dest;
  std::optional<std::string> PassList;
  batch::TRunRequest Run;
};

core::TCommandLine CommandLine(TBatchOptions& options) {
  core::TCommandLine line("pellmark --batch");
  line.Option({"--source"}, options.Source, "a folder")
      .Option({"--dest"}, options.Dest, "a folder")
      .Option({"--pass-list"}, options.PassList, "a file")
      .Option({"--products"},
              [&options](const std::string& v) { options.Run.Products = ProductsOptionValue(v); })
      .Flag({"--redo"}, options.Run.Redo);
  return line;
}

// The folders and the file named on the command line must be there: a typing error would
// otherwise cost a start wait for every recording.
void CheckPaths(const TBatchOptions& options) {
  std::error_code ec;
  for (const auto& [value, what] :
       {std::pair{&options.Source, "--source"}, std::pair{&options.Dest, "--dest"}}) {
    if (*value && (value->value().empty() || !std::filesystem::is_directory(value->value(), ec))) {
      throw core::TUsageError(std::string(what) + ": '" + value->value() + "' is not a folder");
    }
  }
  if (options.PassList && !std::filesystem::is_regular_file(*options.PassList, ec)) {
    throw core::TUsageError("--pass-list: '" + *options.PassList + "' is not a file");
  }
}

std::string FileVersion() {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionPatch) + "." + std::to_string(kVersionTweak);
}

// What would make an unattended run decode nothing while looking as if it ran: said before
// the run, on standard error, each on one line. (Folders that are not there stop the run
// before this.)
void WarnBeforeTheRun(const batch::TMainCore& core, std::ostream& err) {
  const auto warn = [&err](const std::string& text) { err << "pellmark --batch: warning: " << text << '\n'; };
  const std::string& pass_list = core.PassListPath();
  std::error_code ec;
  const std::string folder = core.PassFolder().empty() ? std::string(".") : core.PassFolder();
  if (!std::filesystem::is_directory(folder, ec)) {
    warn("the tracker's results folder " + folder + " does not exist, so there is no pass list: every " +
         "recording will be skipped as not in the pass list");
  } else if (!std::filesystem::exists(pass_list, ec)) {
    warn("there is no pass list " + pass_list + ": every recording will be skipped as not in the pass list");
  } else if (std::filesystem::is_directory(pass_list, ec) || ::access(pass_list.c_str(), R_OK) != 0) {
    warn("the pass list " + pass_list + " cannot be read (" +
         (std::filesystem::is_directory(pass_list, ec) ? std::string("a folder") : std::strerror(errno)) +
         "): every recording will be skipped as not in the pass list");
  } else if (core.Passes().Count() == 0) {
    warn("the pass list " + pass_list +
         " holds no passes: every recording will be skipped as not in the pass list");
  }
  if (::access(core.DecoderPath().c_str(), X_OK) != 0) {
    warn("the registered decoder " + core.DecoderPath() + " cannot be run (" + std::strerror(errno) +
         "): run 'dunmerrow --register' from the decoder's current place");
  }
  if (core.GenerateOverlay() && ::access(core.TrackerPath().c_str(), X_OK) != 0) {
    warn("the registered tracker " + core.TrackerPath() + " cannot be run (" + std::strerror(errno) +
         "): no overlays; run 'orbelin --register --results DIR' from the tracker's current place");
  }
}

// Start-up, the run and the close.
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

  // The folders of the command line are this run's; the stored ones are never written, so a
  // choice the window makes while the run goes is not undone at its end.
  core.KeepStoredFolders();
  core.FormCreate();
  if (view.TerminateRequested()) {
    core.FormDestroy();
    return exitstatus::kError;
  }
  int status = 0;
  bool ran = false;
  try {
    if (options.PassList) {
      view.SetPassListAnswer(*options.PassList);
      core.MenuPasslistLoadClick();
    }
    // Held by the core for this run only: the stored parameter entries stay as they are.
    core.SetRunRequest(options.Run);
    if (options.Source) core.SetSourcePath(*options.Source);
    if (options.Dest) {
      core.SetDestPath(*options.Dest);
    } else {
      core.UseSourceAsDestinationIfNone();
    }
    std::error_code ec;
    if (core.SourcePath().empty()) {
      err << "pellmark --batch: no source folder: give --source DIR (none is stored yet)\n";
      status = exitstatus::kUsage;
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
      WarnBeforeTheRun(core, err);
      core.ProcessFolder();
      // Refused because another run holds the folders: its message is out already.
      ran = core.RunRefusal().empty();
      // A run stopped by a decoder lock held elsewhere decoded nothing more: not a success.
      if (!ran || !core.RunFailure().empty()) status = exitstatus::kError;
    }
  } catch (const std::exception& e) {
    view.EndStatusLine();
    err << "pellmark --batch: " << e.what() << '\n';
    status = exitstatus::kError;
  }
  // The settings first: a reader of standard output that goes away early must not cost them.
  core.FormDestroy();
  view.EndStatusLine();
  if (ran) {
    view.PrintLists();
    err << "pellmark --batch: " << view.SummaryLine() << '\n';
    if (view.InvalidMonths() > 0) {
      err << "pellmark --batch: names that do not begin MMDDhhmm come from other recorders: "
             "'pellmark import' brings them into this form\n";
    }
  }
  // Settings the store refused are named on standard error already.
  return BatchExitStatus({status, ran ? view.Failed() : 0, core.SettingsLost(),
                          TStopSignals::Signalled() ? TStopSignals::ExitStatus() : 0});
}

}  // namespace

int BatchExitStatus(const TBatchEnd& end) {
  // Stopped by a signal: the status a shell reports for it, whatever the run got to.
  if (end.SignalStatus != 0) return end.SignalStatus;
  if (end.Status != exitstatus::kOk) return end.Status;
  // The run itself went through; settings it could not write back still make a cron job's
  // run a failure.
  if (end.SettingsLost) return exitstatus::kError;
  return end.Failed > 0 ? exitstatus::kFailed : exitstatus::kOk;
}

void PrintBatchUsage(std::ostream& out) {
  PrintSynopsis(out, "Usage: pellmark ", kBatchSynopsis);
  out << "Runs the window's \"Scan folder\" once without the window: every recording of the source\n"
         "folder is analysed, matched with its pass and handed to the decoder (and, for NOAA\n"
         "with the overlay option on, to the tracker), with the settings the window keeps.\n"
         "\n"
         "  --source DIR      the folder of recordings, instead of the stored one\n"
         "  --dest DIR        the folder for the images, instead of the stored one (when\n"
         "                    neither is given and none is stored, the source folder)\n"
         "  --pass-list FILE  read the passes from FILE instead of the tracker's pass list\n"
         "  --products LIST   the products beside each NOAA picture, in place of those the decoder\n"
         "                    parameters name: a comma-separated list of channel-a, channel-b, eq,\n"
         "                    thermal, temperature, colour, mcir (map-coloured infrared, with a\n"
         "                    map), channels (both channel images), all, none. It reaches the\n"
         "                    decoder as the parameter P:LIST\n"
         "  --redo            decode again the recordings whose image is there (to add products),\n"
         "                    instead of skipping them as already done: the decoder is given the\n"
         "                    parameter O and replaces, each atomically, only the files it writes\n"
         "                    for the recording\n"
         "  --help, --version\n"
         "These hold for this run only. The run writes the window's other settings back as it\n"
         "found them and never writes a folder: the stored folders stay as they are (none, on a\n"
         "station where the window has never chosen any).\n"
         "\n"
         "Standard error, before the run: a warning for a pass list that is missing, empty or\n"
         "unreadable, a tracker's results folder that does not exist and a registered decoder\n"
         "(or, with overlays on, tracker) that cannot be run. As the run goes: one line per recording,\n"
         "[n/N] NAME  CLASS  PASS  OUTCOME ('-' where there is none) and the time left at the\n"
         "pace so far; the messages the window would show; on a terminal the countdowns on one\n"
         "line. At the end one summary line:\n"
         "  pellmark --batch: D decoded, A already done, S skipped (by reason), F failed (by\n"
         "  reason: decoder not seen running, no image written, file in use, stopped); the run\n"
         "  took T\n"
         "Standard output, at the end: the lists \" Files found \", \" Processing log \" and\n"
         "\" Files skipped \", each caption on its own line followed by the list's lines as the\n"
         "window shows them.\n"
         "\n"
         "SIGINT (Ctrl-C) or SIGTERM: the waits end after their current step, no overlay is\n"
         "started and the run ends after the current recording; a running decoder is left to\n"
         "finish; the settings are written; the exit status is then 130 or 143. A second signal\n"
         "ends the program at once.\n"
         "\n"
         "Another run over the same source or destination folder (a cron job, the window) makes\n"
         "this one stop at once, touching nothing, with exit status 1; so does a stored source or\n"
         "destination folder that is not there. No decoder is started while another program holds\n"
         "the decoder lock; when it has held it for 300 s of this run in all, the run stops with\n"
         "exit status 1. A companion program that is not registered, or settings that could not\n"
         "be written back, give exit status 1 too; a folder or file on the command line that is\n"
         "not there gives 2. A run that went through with a recording that failed (the skipped\n"
         "ones count as handled) gives 3.\n"
         "\n"
      << exitstatus::kHelpText;
}

std::vector<std::string> UndocumentedBatchOptions(std::string_view text) {
  TBatchOptions options;
  return CommandLine(options).Undocumented(text);
}

int RunBatchCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    bool err_is_terminal) {
  TBatchOptions options;
  core::TCommandLine line = CommandLine(options);
  if (const std::optional<int> status = line.Answer(
          args, out, err, PrintBatchUsage, std::string("pellmark ") + kVersion, [&] { CheckPaths(options); }))
    return *status;
  try {
    return RunBatch(options, out, err, err_is_terminal);
  } catch (const std::exception& e) {
    err << "pellmark --batch: " << e.what() << '\n';
    return exitstatus::kError;
  }
}

}  // namespace pellmark::app
