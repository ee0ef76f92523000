#include "batch/ListLines.hpp"

#include <algorithm>

#include "core/StringList.hpp"

namespace pellmark::batch {

void AddListLine(std::vector<std::string>& lines, TViewList list, std::string_view line) {
  if (list != TViewList::vlFilesSkipped) {
    lines.emplace_back(line);
    return;
  }
  const auto at =
      std::upper_bound(lines.begin(), lines.end(), line,
                       [](std::string_view a, const std::string& b) { return core::CompareText(a, b) < 0; });
  lines.insert(at, std::string(line));
}

}  // namespace pellmark::batch
