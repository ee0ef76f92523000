#include "app/ImportCommand.hpp"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/StopSignals.hpp"
#include "app/Synopsis.hpp"
#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "import/Importer.hpp"
#include "import/NamePatterns.hpp"
#include "import/SoundFile.hpp"
#include "pellmark/Version.hpp"

namespace pellmark::app {

namespace {

namespace fs = std::filesystem;

using core::TUsageError;

struct TImportArguments {
  import::TImportOptions Options;
  std::vector<std::string> Inputs;
};

core::TCommandLine CommandLine(TImportArguments& parsed) {
  core::TCommandLine line("pellmark import");
  line.Flag({"--year-folders"}, parsed.Options.YearFolders)
      .Flag({"-n", "--dry-run"}, parsed.Options.DryRun)
      .Flag({"--local-time"}, parsed.Options.LocalTime)
      .Option(
          {"--to"}, [&parsed](const std::string& v) { parsed.Options.To = v; }, "a folder")
      .Plain(parsed.Inputs);
  return line;
}

void PrintNotes(std::ostream& out, const import::TImportResult& result) {
  for (const std::string& note : result.Notes) out << "  note: " << note << '\n';
}

}  // namespace

void PrintImportUsage(std::ostream& out) {
  PrintSynopsis(out, "Usage: pellmark ", kImportSynopsis);
  out << "Brings recordings of other recorders into the form the batch run reads: WAV, 16-bit PCM,\n"
         "one channel, 11025 Hz, named by the start time MMDDhhmm followed by what is left of the\n"
         "original name. Any file libsndfile reads is taken (WAV of any width or float, FLAC, Ogg,\n"
         "AIFF, ...): its channels are mixed to one and its rate changed with libsoxr (very high\n"
         "quality). A file cut off before its header's end is taken as far as it goes, with a note.\n"
         "An I/Q baseband recording (two balanced, uncorrelated channels at 100 to 300 kHz, as SDR\n"
         "programs record Meteor-M LRPT) is not sound: it is only renamed and filed, byte for byte.\n"
         "A folder is walked with all its subfolders for files with a sound extension, leaving out\n"
         "hidden files, the destination folder, and the files earlier imports wrote into it (so a\n"
         "folder can be imported into itself, again and again).\n"
         "\n"
         "  --to DIR        where the new files go (default: the current folder; created if needed)\n"
         "  --year-folders  put each file into DIR/YYYY/, the year of its start, so that the archive\n"
         "                  front end knows the year the name does not carry\n"
         "  --dry-run, -n   say what would be done; write nothing\n"
         "  --local-time    write times known as UTC (a Z in the name, a Unix time, a modification\n"
         "                  time) in local time, for a controller with \"Use local time\" on\n"
         "  --help, --version\n"
         "\n"
         "The start time comes from the file name, by the first of these shapes that fits (Y M D h\n"
         "m s: digits of year, month, day, hour, minute, second; U: digits of a Unix time; ~: one of\n"
         "- _ . : space T; Z: an optional Z, meaning UTC). Other times in a name are kept as written.\n";
  for (const import::TNamePattern& pattern : import::NamePatterns()) {
    std::string shape(pattern.Shape);
    if (pattern.AtStart) shape += " (at the start)";
    out << "  " << shape << std::string(shape.size() < 28 ? 28 - shape.size() : 1, ' ') << pattern.Recorders
        << "\n"
        << std::string(30, ' ') << "e.g. " << pattern.Example << '\n';
  }
  out << "A name that fits none takes its file's modification time less its duration, in UTC.\n"
         "A name without a year takes the year of its year folder (2018/07041859.wav), else of the\n"
         "modification time, one less for a December name written in January: the year the batch\n"
         "run and the archive give it.\n"
         "\n"
         "Nothing is overwritten: a name already taken gets -1, -2, ... before .wav. The originals are\n"
         "only read. A file imported before (same name, size and start time, listed in DIR's\n"
         "hidden file .pellmark-import) whose output is still there is skipped. Each file gets one\n"
         "line on standard output saying what was done and why; failures go to standard error too,\n"
         "and a count ends the run there. SIGINT or SIGTERM stop after the current file.\n"
         "\n"
      << exitstatus::kHelpText;
}

std::vector<std::string> UndocumentedImportOptions(std::string_view text) {
  TImportArguments parsed;
  return CommandLine(parsed).Undocumented(text);
}

int RunImportCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  TImportArguments parsed;
  parsed.Options.To = ".";
  core::TCommandLine line = CommandLine(parsed);
  if (const std::optional<int> status =
          line.Answer(args, out, err, PrintImportUsage, std::string("pellmark ") + kVersion, [&] {
            if (parsed.Inputs.empty()) throw TUsageError("no file or folder to import");
          }))
    return *status;

  const TStopSignals signals;
  std::vector<std::string> problems;
  const std::vector<fs::path> sources = import::CollectSources(
      std::vector<fs::path>(parsed.Inputs.begin(), parsed.Inputs.end()), parsed.Options.To, problems);
  for (const std::string& problem : problems) err << "pellmark import: " << problem << '\n';

  std::optional<import::TImporter> importer;
  try {
    importer.emplace(parsed.Options);
  } catch (const std::exception& e) {
    err << "pellmark import: " << e.what() << '\n';
    return exitstatus::kError;
  }

  int imported = 0, already = 0, failed = static_cast<int>(problems.size());
  for (const fs::path& source : sources) {
    if (TStopSignals::Signalled()) break;
    const import::TImportResult result = importer->Import(source);
    switch (result.Action) {
      case import::TImportAction::Imported:
      case import::TImportAction::WouldImport:
        ++imported;
        out << (result.Action == import::TImportAction::Imported ? "imported: " : "would import: ")
            << source.string() << " -> " << result.Output.string() << " (" << result.Detail << ")\n";
        PrintNotes(out, result);
        break;
      case import::TImportAction::AlreadyImported:
        ++already;
        out << "already imported: " << source.string() << " as " << result.Output.string() << " ("
            << result.Detail << ")\n";
        break;
      case import::TImportAction::Failed:
        ++failed;
        out << "failed: " << source.string() << ": " << result.Detail << '\n';
        err << "pellmark import: " << source.string() << ": " << result.Detail << '\n';
        break;
    }
    out.flush();
  }
  err << "pellmark import: " << imported << (parsed.Options.DryRun ? " to import, " : " imported, ")
      << already << " already imported, " << failed << " failed\n";
  if (TStopSignals::Signalled()) return TStopSignals::ExitStatus();
  return failed > 0 ? exitstatus::kFailed : exitstatus::kOk;
}

}  // namespace pellmark::app
