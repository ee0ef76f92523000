#include "archive/PassSource.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "passlist/PassList.hpp"
#include "passlist/WholeNumber.hpp"

namespace pellmark::archive {

TPassListSource::TPassListSource(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const std::optional<std::vector<std::string>> lines = passlist::ReadPassListFile(file);
    if (!lines) throw EPassListError("cannot read the pass list '" + file + "'");
    for (size_t i = 0; i < lines->size(); ++i) {
      try {
        (void)passlist::ParsePassLine((*lines)[i]);
      } catch (const passlist::EConvertError& error) {
        throw EPassListError(file + ", line " + std::to_string(i + 1) + ": " + error.what());
      }
    }
    for (const std::string& line : *lines) lines_.Add(line);
  }
}

void TPassListSource::Prepare(int year) {
  if (years_.count(year) != 0) return;
  // Every line was parsed once when it was read, so this cannot throw.
  passlist::ParseYearPasses(lines_, year, years_[year]);
}

const TPassSet& TPassListSource::PassesFor(int year) const {
  const auto found = years_.find(year);
  if (found == years_.end()) throw std::logic_error("passes of a year that was not prepared");
  return found->second;
}

}  // namespace pellmark::archive
