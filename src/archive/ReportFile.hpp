#pragma once
// The run's report (JSON Lines, one ReportLine per recording) and the one rule for the file
// it goes to. A report is only ever made new or added to, never emptied or overwritten:
//  - a name that does not exist is made;
//  - an existing regular file is added to only when it is a report: its first line is one
//    JSON object with the keys of a report line, or it is empty (the report of a run that
//    found nothing, say one shard of an archive: refusing it would refuse running that
//    shard again). Runs that share a report (the shards of an archive, a run resumed with
//    the same --report) each add their lines after the others';
//  - a pipe or a terminal (/dev/stdout) is written to as it is: nothing is kept there to lose;
//  - anything else (a recording, a pass list, the settings store, a folder, a link to
//    nothing) is refused, before the run starts, and left exactly as it was.
// Links are followed: the rule applies to the file a link names.
#include <optional>
#include <string>
#include <string_view>

#include "archive/LineFile.hpp"

namespace pellmark::archive {

// Whether the line is a report line: one JSON object with the report's keys.
bool IsReportLine(std::string_view line);

// Why path may not take the report, in words for the user; nothing when it may.
std::optional<std::string> ReportFileProblem(const std::string& path);

class TReportFile {
 public:
  // Opens the report for appending, making it when missing. Throws std::runtime_error with
  // ReportFileProblem's words when path may not take it.
  explicit TReportFile(std::string path);

  // The line and '\n', whole; throws std::runtime_error naming the file.
  void Append(std::string_view line);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::optional<TLineFile> file_;
};

}  // namespace pellmark::archive
