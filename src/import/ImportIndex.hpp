#pragma once
// What earlier imports into a folder wrote, so that importing the same recordings again
// skips them. One text file in the destination folder, ".pellmark-import", one line per
// imported recording: source size, start time, source file name, output path (relative to the
// folder), separated by tabs; tabs, newlines and backslashes inside a field are written as
// \t, \n and \\. Lines are appended as each import finishes, so an import that is stopped
// keeps what it did.
//
// The file is locked (flock) while an import holds it open for writing, so two imports into
// one folder cannot both take the same recording. Lines that do not parse are ignored.
//
// The outputs it lists are also known by device and inode, so that an import whose sources
// include the destination (importing a folder into itself) knows its own outputs however a
// path spells them (through a symbolic link, "./", a trailing slash) and leaves them alone.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pellmark::import {

inline constexpr const char* kIndexFileName = ".pellmark-import";

struct TImportRecord {
  int64_t Size = 0;
  std::string Start;       // YYYY-MM-DD hh:mm:ss as the output name took it
  std::string SourceName;  // the file name without folder
  std::string Output;      // relative to the destination folder
};

class TImportIndex {
 public:
  // read_only: for a dry run; a missing file is then an empty index and nothing is created.
  // Otherwise the folder must exist; throws TImportError when the file cannot be opened, or
  // is held by another import.
  TImportIndex(const std::filesystem::path& folder, bool read_only);
  ~TImportIndex();
  TImportIndex(const TImportIndex&) = delete;
  TImportIndex& operator=(const TImportIndex&) = delete;

  const TImportRecord* Find(int64_t size, const std::string& start, const std::string& source_name) const;
  // Appends the line at once (and keeps the record for Find).
  void Add(const TImportRecord& record);
  // Whether path is the output of an import listed here (and still there).
  bool Wrote(const std::filesystem::path& path) const;

  const std::vector<TImportRecord>& Records() const { return records_; }

 private:
  void NoteOutput(const TImportRecord& record);

  int fd_ = -1;
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::vector<TImportRecord> records_;
  std::set<std::pair<dev_t, ino_t>> outputs_;
};

// One line's fields from a record, and back; nullopt-like false for a line that does not parse.
std::string FormatIndexLine(const TImportRecord& record);
bool ParseIndexLine(const std::string& line, TImportRecord& record);

}  // namespace pellmark::import
