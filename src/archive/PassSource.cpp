#include "archive/PassSource.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "batch/PassList.hpp"
#include "batch/WholeNumber.hpp"

namespace pellmark::archive {

namespace {

// The line as its plain layout: without the year of a dated line.
std::string_view Undated(std::string_view line) { return batch::PassLineYear(line) ? line.substr(4) : line; }

}  // namespace

TPassListSource::TPassListSource(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const std::optional<std::vector<std::string>> lines = batch::ReadPassListFile(file);
    if (!lines) throw EPassListError("cannot read the pass list '" + file + "'");
    for (size_t i = 0; i < lines->size(); ++i) {
      try {
        (void)batch::ParsePassLine((*lines)[i]);
      } catch (const batch::EConvertError& error) {
        throw EPassListError(file + ", line " + std::to_string(i + 1) + ": " + error.what());
      }
    }
    for (const std::string& line : *lines) lines_.Add(line);
  }
}

void TPassListSource::Prepare(int year) {
  if (years_.count(year) != 0) return;
  std::vector<std::string_view> lines;
  for (int i = 0; i < lines_.Count(); ++i) {
    const std::string_view line = lines_[i];
    const std::optional<int> dated = batch::PassLineYear(line);
    if (!dated || *dated == year) lines.push_back(line);
  }
  std::stable_sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
    return core::CompareText(Undated(a), Undated(b)) < 0;
  });
  core::StringList ordered;
  for (std::string_view line : lines) ordered.Add(std::string(line));
  TPassSet& set = years_[year];
  // Every line was parsed once when it was read, so this cannot throw.
  batch::ParsePassLines(ordered, set.Passes, set.FirstPassDay, set.LastPassDay);
}

const TPassSet& TPassListSource::PassesFor(int year) const {
  const auto found = years_.find(year);
  if (found == years_.end()) throw std::logic_error("passes of a year that was not prepared");
  return found->second;
}

}  // namespace pellmark::archive
