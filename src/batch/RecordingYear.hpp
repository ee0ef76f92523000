#pragma once
// The year of a recording, which its MMDDhhmm name does not carry: the innermost folder of
// its path whose name is exactly four digits from 1978 to 2099 (archives are kept in year
// folders), else the year, in UTC, of the file's modification time.
#include <ctime>
#include <optional>
#include <string_view>

namespace pellmark::batch {

inline constexpr int kFirstArchiveYear = 1978;
inline constexpr int kLastArchiveYear = 2099;

// The year folder of the path (its file name is not looked at), or nothing.
std::optional<int> YearFromFolders(std::string_view path);

// YearFromFolders, else the UTC year of mtime.
int RecordingYear(std::string_view path, std::time_t mtime);

}  // namespace pellmark::batch
