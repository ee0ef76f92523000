#include "batch/RecordingYear.hpp"

namespace pellmark::batch {

namespace {

std::optional<int> FolderYear(std::string_view name) {
  if (name.size() != 4) return std::nullopt;
  int year = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + (c - '0');
  }
  if (year < kFirstArchiveYear || year > kLastArchiveYear) return std::nullopt;
  return year;
}

}  // namespace

std::optional<int> YearFromFolders(std::string_view path) {
  size_t end = path.rfind('/');
  // From the folder holding the file outwards: the innermost year folder wins.
  while (end != std::string_view::npos && end > 0) {
    const size_t start = path.rfind('/', end - 1);
    const size_t from = start == std::string_view::npos ? 0 : start + 1;
    if (const std::optional<int> year = FolderYear(path.substr(from, end - from))) return year;
    if (start == std::string_view::npos) break;
    end = start;
  }
  return std::nullopt;
}

int RecordingYear(std::string_view path, std::time_t mtime) {
  if (const std::optional<int> year = YearFromFolders(path)) return *year;
  std::tm utc{};
  if (::gmtime_r(&mtime, &utc) == nullptr) return kFirstArchiveYear;
  return utc.tm_year + 1900;
}

}  // namespace pellmark::batch
