#include "app/ArchiveCommand.hpp"

#include <charconv>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ProductsOption.hpp"
#include "app/StopSignals.hpp"
#include "app/Synopsis.hpp"
#include "archive/ArchiveRun.hpp"
#include "archive/ArchiveSetup.hpp"
#include "archive/DayMosaics.hpp"
#include "archive/Gallery.hpp"
#include "archive/Progress.hpp"
#include "archive/ReportFile.hpp"
#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "pellmark/Version.hpp"
#include "platform/Clock.hpp"
#include "platform/ExePath.hpp"
#include "platform/RunLock.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::app {

namespace {

namespace fs = std::filesystem;
using core::TUsageError;

constexpr unsigned kMaxJobs = 1024;

struct TArchiveOptions {
  std::string Source;
  std::string Dest;
  std::vector<std::string> PassLists;
  bool Recursive = false;
  unsigned Jobs = 0;  // 0: one per core
  archive::TShard Shard;
  std::optional<std::string> Report;
  std::optional<std::string> Gallery;
  bool DryRun = false;
  bool Maps = false;
  bool Project = false;
  bool Mosaic = false;  // the day's mosaics after the run
  batch::TRunRequest Run;
};

unsigned ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1 ||
      jobs > kMaxJobs) {
    throw TUsageError("--jobs wants a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                      std::string(text) + "'");
  }
  return jobs;
}

core::TCommandLine CommandLine(TArchiveOptions& options) {
  core::TCommandLine line("pellmark archive");
  line.Option({"--source"}, options.Source, "a folder")
      .Option({"--dest"}, options.Dest, "a folder")
      .Option({"--pass-list"}, options.PassLists, "a file")
      .Flag({"-r", "--recursive"}, options.Recursive)
      .Option({"-j", "--jobs"}, [&options](const std::string& v) { options.Jobs = ParseJobs(v); })
      .Option({"--shard"},
              [&options](const std::string& v) {
                try {
                  options.Shard = archive::ParseShard(v);
                } catch (const std::invalid_argument& error) {
                  throw TUsageError(error.what());
                }
              })
      .Option({"--report"}, options.Report)
      .Option({"--gallery"}, options.Gallery, "a folder")
      .Flag({"-n", "--dry-run"}, options.DryRun)
      .Flag({"--maps"}, options.Maps)
      .Flag({"--project"}, options.Project)
      .Option({"--mosaic"},
              [&options](const std::string& v) {
                if (v != "day") throw TUsageError("--mosaic wants 'day', not '" + v + "'");
                options.Mosaic = true;
              })
      .Option({"--products"},
              [&options](const std::string& v) { options.Run.Products = ProductsOptionValue(v); })
      .Flag({"--redo"}, options.Run.Redo);
  return line;
}

// What the options name must be there: a typing error would otherwise cost a whole run.
void CheckOptions(const TArchiveOptions& options) {
  std::error_code ec;
  if (options.Source.empty()) throw TUsageError("no source folder: give --source DIR");
  if (!fs::is_directory(options.Source, ec))
    throw TUsageError("--source: '" + options.Source + "' is not a folder");
  if (options.Dest.empty()) throw TUsageError("no destination folder: give --dest DIR");
  if (fs::exists(options.Dest, ec) && !fs::is_directory(options.Dest, ec)) {
    throw TUsageError("--dest: '" + options.Dest + "' is not a folder");
  }
  for (const std::string& file : options.PassLists) {
    if (!fs::is_regular_file(file, ec)) throw TUsageError("--pass-list: '" + file + "' is not a file");
  }
  // Refused before anything is decoded: a recording or the settings given as the report by
  // mistake must stay as they are.
  if (options.Report)
    if (const std::optional<std::string> problem = archive::ReportFileProblem(*options.Report))
      throw TUsageError(*problem);
}

// The report line of each result, then its progress.
class TCommandObserver : public archive::IArchiveObserver {
 public:
  TCommandObserver(archive::TProgress& progress, archive::TReportFile* report)
      : progress_(progress), report_(report) {}
  void Started(size_t total) override { progress_.Started(total); }
  void RecordingDone(const archive::TRecordingResult& result, size_t done, size_t total) override {
    if (report_ != nullptr) report_->Append(archive::ReportLine(result));
    progress_.Step(result, done, total);
  }

 private:
  archive::TProgress& progress_;
  archive::TReportFile* report_;
};

int RunArchive(const TArchiveOptions& options, std::ostream& err, bool err_is_terminal) {
  archive::TArchiveRequest request;
  request.Settings.Source = options.Source;
  request.Settings.Dest = options.Dest;
  request.Settings.Recursive = options.Recursive;
  request.Settings.Jobs = options.Jobs;
  request.Settings.Shard = options.Shard;
  request.Settings.DryRun = options.DryRun;
  request.Settings.Run = options.Run;
  request.PassLists = options.PassLists;
  // A mosaic is made of projected passes, and a projection of a placed map.
  request.Maps = options.Maps || options.Mosaic;
  request.Project = options.Project || options.Mosaic;
  std::vector<std::string> notes;
  const auto tell_notes = [&notes, &err] {
    for (const std::string& note : notes) err << "pellmark archive: " << note << '\n';
  };
  std::unique_ptr<archive::TArchiveSetup> setup;
  try {
    const archive::TStoredSettings stored = archive::ReadStoredSettings(
        settings::RegistryStore(settings::RegistryStore::DefaultPath()), platform::ExeBaseName());
    setup = std::make_unique<archive::TArchiveSetup>(std::move(request), stored,
                                                     platform::GetTimeZoneInformation(), notes);
  } catch (const archive::EArchiveSetupError& error) {
    tell_notes();
    err << "pellmark archive: " << error.what() << '\n';
    return exitstatus::kUsage;
  } catch (...) {
    tell_notes();
    throw;
  }
  tell_notes();
  const archive::TArchiveSettings& settings = setup->Settings();
  const archive::TPredictedPasses* predicted = setup->Predicted();

  if (!options.DryRun) {
    if (const std::optional<std::string> problem = archive::DestinationProblem(options.Dest)) {
      err << "pellmark archive: " << *problem << '\n';
      return exitstatus::kError;
    }
  }
  // Never on the same folders as a batch run or another whole-archive run; the shards of one
  // archive share them.
  const platform::TRunLock run_lock = platform::TRunLock::TryAcquire(
      options.Source, options.Dest,
      options.Shard.Count > 1 ? platform::TRunLock::TMode::rmShared : platform::TRunLock::TMode::rmExclusive);
  if (!run_lock.Held()) {
    err << "pellmark archive: " << run_lock.Refusal() << '\n';
    return exitstatus::kError;
  }
  std::unique_ptr<archive::TReportFile> report;
  if (options.Report) report = std::make_unique<archive::TReportFile>(*options.Report);
  std::unique_ptr<archive::TGallery> gallery;
  if (options.Gallery && !options.DryRun) gallery = std::make_unique<archive::TGallery>(*options.Gallery);

  const TStopSignals signals;
  const platform::TSystemClock clock;
  archive::TProgress progress(err, err_is_terminal);
  TCommandObserver observer(progress, report.get());
  archive::TArchiveServices services{
      setup->Passes(), clock,         nullptr,   [] { return TStopSignals::Signalled(); },
      &observer,       gallery.get(), predicted, setup->Maps()};
  const archive::TArchiveSummary summary = archive::RunArchive(settings, services);
  progress.Finish();
  std::string gallery_error;
  if (gallery) {
    try {
      gallery->WriteIndex();
    } catch (const std::exception& error) {
      gallery_error = error.what();
    }
  }
  if (predicted)
    for (const std::string& problem : predicted->Problems())
      err << "pellmark archive: predicted passes: " << problem << '\n';
  err << "pellmark archive: " << archive::SummaryLine(summary) << '\n';
  if (!summary.FatalError.empty()) {
    err << "pellmark archive: stopped: " << summary.FatalError << '\n';
    return exitstatus::kError;
  }
  if (!gallery_error.empty()) {
    err << "pellmark archive: the gallery: " << gallery_error << '\n';
    return exitstatus::kError;
  }
  if (options.Mosaic && !options.DryRun && TStopSignals::ExitStatus() == 0) {
    const archive::TMosaicOutcome mosaics = archive::WriteDayMosaics(options.Dest, &setup->Maps()->Data);
    for (const std::string& problem : mosaics.Problems)
      err << "pellmark archive: mosaic: " << problem << '\n';
    err << "pellmark archive: mosaics: " << mosaics.Days << (mosaics.Days == 1 ? " day" : " days") << ", "
        << mosaics.Composed << " composed anew, " << mosaics.Written.size() << " files written in "
        << (fs::path(options.Dest) / archive::kMosaicFolder).string() << '\n';
  }
  if (const int status = TStopSignals::ExitStatus(); status != 0) {
    err << "pellmark archive: stopped by a signal; run it again to go on\n";
    return status;
  }
  return summary.Failed > 0 ? exitstatus::kFailed : exitstatus::kOk;
}

}  // namespace

void PrintArchiveUsage(std::ostream& out) {
  PrintSynopsis(out, "Usage: pellmark ", kArchiveSynopsis);
  out << "Turns a whole archive of recordings into images, with the decisions of the batch run\n"
         "(size, month and pass-list vetting, already done, analysis, pass matching, decoder\n"
         "parameters), decoding in-process on every core, without the batch run's waits.\n"
         "It reads every file pellmark import reads (other rates, float, FLAC, other recorders'\n"
         "names), converting it in memory as an import would, without writing a copy.\n"
         "\n"
         "  --source DIR      the folder of recordings\n"
         "  --dest DIR        the folder for the images (made when missing)\n"
         "  --pass-list FILE  the passes; may be given several times, the lists are merged\n"
         "                    (default: the tracker's PassList.txt). A dated line (YYYYMMDDhhmm)\n"
         "                    only matches recordings of its year. Without any pass list, when the\n"
         "                    tracker has a station and element files (orbelin --station, --tle),\n"
         "                    the passes of each recording's year are predicted from those\n"
         "                    (within 30 days of an element set's epoch only)\n"
         "  --recursive, -r   recordings in subfolders too (linked folders are not entered;\n"
         "                    links to files are read like the files); the\n"
         "                    images mirror the subfolders under --dest\n"
         "  --jobs N, -j N    N worker threads (default: one per core)\n"
         "  --shard I/N       only the I-th of N disjoint parts of the archive (a stable split by\n"
         "                    path relative to --source), for spreading it over machines\n"
         "  --report FILE     one JSON object per recording, written as the run goes; an existing\n"
         "                    FILE is added to only when it is a report (or empty): any other file\n"
         "                    is refused (status 2) and left as it is\n"
         "  --gallery DIR     a static index.html with a thumbnail per decoded image (and a link to\n"
         "                    every file written for it): a timeline by year and month, and a map\n"
         "                    of the passes' footprints (those decoded with --maps) over the\n"
         "                    coastlines; it fetches nothing and works from file://\n"
         "  --maps            each NOAA picture also gets NAME-map.png (the picture with coastlines,\n"
         "                    borders and a 10-degree grid drawn in) and NAME-map-overlay.png (the\n"
         "                    map alone, transparent), placed as dunmerrow places them: the\n"
         "                    satellite's orbit from the tracker's element files (orbelin --tle),\n"
         "                    the second of the start found from the picture's coasts. About half a\n"
         "                    second more a picture. A picture there without its map files gets\n"
         "                    them (its recording decoded again, the picture kept as it is)\n"
         "  --project         as --maps (which it implies), and each placed NOAA picture also laid\n"
         "                    onto a latitude/longitude grid as GeoTIFF beside it, as dunmerrow\n"
         "                    --project writes them: NAME-channel-a.tif and NAME-channel-b.tif, and\n"
         "                    for each product made of temperature, thermal, colour and mcir its\n"
         "                    NAME-PRODUCT.tif; listed in the report and linked from the gallery. A\n"
         "                    picture there without its channels' files gets them, as with --maps\n"
         "  --mosaic day      after the run, one mosaic a UTC day of the passes projected in --dest\n"
         "                    (implies --project: each NOAA picture also gets its GeoTIFF files):\n"
         "                    DEST/mosaics/YYYY-MM-DD-PRODUCT.tif and .png for each projected\n"
         "                    product (channel-a, channel-b, temperature, ...), each place from\n"
         "                    the pass that saw it nearest nadir and away from the pass's fading\n"
         "                    ends, and YYYY-MM-DD-map-overlay.png (coastlines, borders, 10-degree\n"
         "                    grid, transparent elsewhere) to lay over them. Made from the files in\n"
         "                    --dest alone, so every run (resumed, another shard) gives the same;\n"
         "                    a day is made anew, replacing its mosaics, when a pass's files are\n"
         "                    newer than them\n"
         "  --products LIST   the products beside each NOAA picture, in place of those the decoder\n"
         "                    parameters name: a comma-separated list of channel-a, channel-b, eq,\n"
         "                    thermal, temperature, colour, mcir (map-coloured infrared, with\n"
         "                    --maps), channels (both channel images), all, none (the decoder\n"
         "                    parameter P:LIST). A picture there without the\n"
         "                    channel or equalised products asked for gets them, as with --maps\n"
         "  --redo            decode again the recordings whose image is there (to make their\n"
         "                    products and maps anew): the files the decoder writes for the recording (its "
         "image,\n"
         "                    products, maps) are replaced, each atomically; the report's\n"
         "                    \"replaced\" lists them. No other file is touched\n"
         "  --dry-run, -n     decide everything, write no image\n"
         "  --help, --version\n"
         "\n"
         "The year of a recording is a four-digit folder name in its path (1978 to 2099), else\n"
         "the year of the file's modification time. Without --redo nothing in --dest is ever\n"
         "replaced. An image appears complete under its name or not at all, so a run stopped in\n"
         "any way can simply be run again and goes on where it stopped. The decoder parameters,\n"
         "\"Use local time\" and \"Process bitmaps\" are the window's settings.\n"
         "With the tracker's station and element files set, a recording that no pass matches\n"
         "but that lies inside a predicted pass of a satellite of its class is matched to that\n"
         "pass; its progress line and report entry say \"pass predicted from the element sets\".\n"
         "\n"
         "SIGINT (Ctrl-C) or SIGTERM: the recordings under way are finished and the run stops;\n"
         "a second signal ends it at once.\n"
         "\n"
         "Runs whose shards overlap may meet on a recording: one decodes it, the other reports it\n"
         "\"taken\" (not failed).\n"
         "\n"
         "The listed reasons for a skip: Too small, Invalid month, Not in pass list, Unknown\n"
         "type, No CLASS pass found, No decoder parameters for the pass. A recording that\n"
         "cannot be read or decoded fails (status 3). A destination that cannot be written or\n"
         "fills up, an unreadable pass list, or another run on the same folders stop the\n"
         "program (status 1), without partial files.\n"
         "\n"
      << exitstatus::kHelpText;
}

std::vector<std::string> UndocumentedArchiveOptions(std::string_view text) {
  TArchiveOptions options;
  return CommandLine(options).Undocumented(text);
}

int RunArchiveCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      bool err_is_terminal) {
  TArchiveOptions options;
  core::TCommandLine line = CommandLine(options);
  if (const std::optional<int> status =
          line.Answer(args, out, err, PrintArchiveUsage, std::string("pellmark ") + kVersion,
                      [&] { CheckOptions(options); }))
    return *status;
  try {
    return RunArchive(options, err, err_is_terminal);
  } catch (const std::exception& e) {
    err << "pellmark archive: " << e.what() << '\n';
    return exitstatus::kError;
  }
}

}  // namespace pellmark::app
