#pragma once
// `pellmark import`'s decisions for one recording: when it started, what its new name is,
// whether it was imported before, and the conversion itself.
//
// The start time comes from the file name (NamePatterns), else from the modification time
// less the duration. The new name is MMDDhhmm, then what is left of the old name with the
// time's text taken out ("gqrx_20240615_123300_137100000" becomes "06151233_gqrx_137100000";
// a name read by its modification time keeps all of it), then ".wav". A name without a year
// (MMDDhhmm) takes the year the controller gives it (recording::RecordingYear: a year folder
// of the source, else the modification time's, one less for December written in January). Times the name
// gives as UTC (Z, a Unix time) and the modification time are written in UTC, or in local time when LocalTime
// is set; a name's other times are written as they are.
//
// An I/Q baseband recording (IsIqBaseband) is copied as it is, under the new name with its
// own extension: it is not sound, and mixing its channels would destroy it. A truncated file
// is converted as far as it goes, with a note saying so.
//
// An import never overwrites: when the name is taken, "-1", "-2", ... go before ".wav"; the
// output is written under a temporary name in the same folder and renamed without replacing.
// The source is only read. A source of the same file name, size and start time that the
// folder's index lists, and whose output is still there, is skipped; so is a source that is
// itself one of the outputs the index lists. An import killed after naming its output and
// before listing it leaves an output that the next import of the source finds (by name,
// modification time and size), lists and keeps, instead of making a second one beside it.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/ImportIndex.hpp"

namespace pellmark::import {

inline constexpr std::string_view kIqNote =
    "I/Q baseband recording: kept as it is (not mixed to one channel); no I/Q decoder yet";

struct TImportOptions {
  std::filesystem::path To;  // the destination folder
  bool YearFolders = false;  // outputs go into To/YYYY/
  bool DryRun = false;       // decide and report, write nothing
  bool LocalTime = false;    // write UTC times in local time
};

enum class TImportAction { Imported, WouldImport, AlreadyImported, Failed };

struct TImportResult {
  std::filesystem::path Source;
  TImportAction Action = TImportAction::Failed;
  std::filesystem::path Output;    // the file written, or that would be, or that was before
  std::string Detail;              // the format and where the time came from, or the error
  std::vector<std::string> Notes;  // what the user should know about the output
};

// The civil start time and where it came from.
struct TStartTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  std::string Origin;  // "the name (YYYYMMDD~hhmmssZ)", "the modification time less the duration"
  std::string Zone;    // "UTC", "local time", or empty: as the recorder wrote it
  size_t NamePosition = 0, NameLength = 0;  // the time's text in the name, when it came from there
  bool FromName = false;
  bool AtStart = false;  // the name is already in the controller's form
};

// name: file name without folder and extension; mtime: seconds since 1970; seconds: duration;
// folder: the folder holding the source, whose year folders give a year the name lacks.
TStartTime StartTimeOf(std::string_view name, int64_t mtime, double seconds, bool local_time,
                       std::string_view folder = {});
// The new file name without extension.
std::string OutputStem(std::string_view name, const TStartTime& start);

class TImporter {
 public:
  // Creates To unless this is a dry run; opens its index (TImportError when that fails).
  explicit TImporter(TImportOptions options);

  TImportResult Import(const std::filesystem::path& source);

 private:
  std::filesystem::path FreeName(const std::filesystem::path& folder, const std::string& stem,
                                 const std::string& extension) const;
  // An output of this source that an import killed between naming and listing it left: a file
  // under one of the names the output would take, listed nowhere in the index, with the
  // source's modification time and the size its conversion has.
  std::optional<std::filesystem::path> UnlistedOutput(const std::filesystem::path& folder,
                                                      const std::string& stem, const std::string& extension,
                                                      const struct stat& source, int64_t size) const;

  TImportOptions options_;
  std::unique_ptr<TImportIndex> index_;
  std::set<std::filesystem::path> planned_;  // a dry run's names, so two sources do not share one
};

// The sources the arguments name: a file as it is, a folder walked through all its subfolders
// for the files whose extension is a sound format (hidden files and folders, the destination
// folder, and where the walk takes in the destination, the outputs its index lists, left out),
// in name order. What cannot be walked goes to problems.
std::vector<std::filesystem::path> CollectSources(std::span<const std::filesystem::path> args,
                                                  const std::filesystem::path& to,
                                                  std::vector<std::string>& problems);

}  // namespace pellmark::import
