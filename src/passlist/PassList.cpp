#include "passlist/PassList.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/Format.hpp"
#include "passlist/Text.hpp"
#include "passlist/WholeNumber.hpp"
#include "platform/WholeFile.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::passlist {

namespace {

constexpr int32_t kLastYearBeforeDatedLines = 1957;

struct SplitLine {
  std::string upper;  // after the year of a dated line
  bool long_id;
};

std::optional<int> DatedYear(std::string_view line) {
  const std::optional<int32_t> year = ReadWholeNumber(line.substr(0, 4));
  if (year && *year > kLastYearBeforeDatedLines) return *year;
  return std::nullopt;
}

SplitLine SplitLayout(std::string_view line) {
  SplitLine split{UpperCase(line), false};
  if (DatedYear(split.upper)) {
    split.upper.erase(0, 4);  // the dated layout is the plain one after its year
  } else {
    split.long_id = split.upper.size() < 9 || split.upper[8] != ' ';
  }
  return split;
}

// The text from the first blank on (empty without one), and the text before it (all of it
// without one).
std::string_view FromFirstBlank(std::string_view text) {
  const size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string_view() : text.substr(blank);
}
std::string_view BeforeFirstBlank(std::string_view text) { return text.substr(0, text.find(' ')); }

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

// The line as its plain layout: without the year of a dated line.
std::string_view Undated(std::string_view line) { return DatedYear(line) ? line.substr(4) : line; }

}  // namespace

std::vector<std::string> SplitPassListText(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    if (!IsBlankLine(line)) lines.emplace_back(line);
    start = end;
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

std::optional<std::vector<std::string>> ReadPassListFile(const std::string& path) {
  platform::TWholeFile file = platform::ReadWholeFile(path);
  if (file.Status != platform::TReadStatus::rsOk)
    return std::nullopt;  // missing, a folder, a vanished mount...
  return SplitPassListText(file.Bytes);
}

std::string PassLineTimeKey(std::string_view line) { return SplitLayout(line).upper.substr(0, 8); }

std::optional<int> PassLineYear(std::string_view line) { return DatedYear(line); }

TPassDetails ParsePassLine(std::string_view line) {
  const SplitLine split = SplitLayout(line);
  const std::string_view upper = split.upper;
  TPassDetails pass;
  const size_t blank = upper.find(' ');
  pass.PassId = Trim(upper.substr(0, blank));
  pass.TimeKey = upper.substr(0, 8);

  std::string_view rest = Trim(blank == std::string_view::npos ? std::string_view() : upper.substr(blank));
  pass.Northbound = StartsWith(rest, "N");
  rest = Trim(FromFirstBlank(rest));                     // drops the direction
  if (split.long_id) rest = Trim(FromFirstBlank(rest));  // drops the ignored field

  const int32_t duration = StrToInt(Trim(BeforeFirstBlank(rest)));
  // Seconds round up to whole minutes; 64-bit so the largest durations cannot overflow.
  pass.Minutes = split.long_id ? static_cast<int32_t>((int64_t{duration} + 59) / 60) : duration;
  pass.Satellite = Trim(FromFirstBlank(rest));
  pass.SatClass = recording::ClassOfSatellite(pass.Satellite);
  return pass;
}

void ParsePassLines(const core::StringList& lines, core::StringList& passes, std::string& first_day,
                    std::string& last_day) {
  passes.Clear();
  first_day.clear();
  last_day.clear();
  const int last = lines.Count() - 1;
  for (int i = 0; i <= last; ++i) {
    const std::string_view line = lines[i];
    if (i == 0) first_day = PassLineTimeKey(line).substr(0, 4);
    if (i == last) last_day = PassLineTimeKey(line).substr(0, 4);
    auto pass = std::make_unique<TPassDetails>(ParsePassLine(line));
    std::string key = pass->TimeKey;
    passes.Add(std::move(key), std::move(pass));
  }
}

std::string PassListBoxLine(const TPassDetails& pass) {
  return core::Format("%s %s %d %s", pass.TimeKey, pass.Northbound ? "N" : "S", pass.Minutes, pass.Satellite);
}

bool HasDatedLines(const core::StringList& lines) {
  for (int i = 0; i < lines.Count(); ++i) {
    if (DatedYear(lines[i])) return true;
  }
  return false;
}

void ParseYearPasses(const core::StringList& lines, int year, TPassSet& set) {
  std::vector<std::string_view> of_year;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines[i];
    const std::optional<int> dated = DatedYear(line);
    if (!dated || *dated == year) of_year.push_back(line);
  }
  std::stable_sort(of_year.begin(), of_year.end(), [](std::string_view a, std::string_view b) {
    return core::CompareText(Undated(a), Undated(b)) < 0;
  });
  core::StringList ordered;
  for (std::string_view line : of_year) ordered.Add(std::string(line));
  ParsePassLines(ordered, set.Passes, set.FirstPassDay, set.LastPassDay);
}

core::StringList SortedPassLines() { return core::StringList(true, core::TDuplicates::dupIgnore); }

int MergePassLines(core::StringList& list, const std::vector<std::string>& lines) {
  int added = 0;
  for (const std::string& line : lines) {
    const int before = list.Count();
    list.Add(line);
    if (list.Count() > before) ++added;
  }
  return added;
}

std::string PassListText(const core::StringList& list) {
  std::string bytes;
  for (int i = 0; i < list.Count(); ++i) bytes += list[i] + "\r\n";
  return bytes;
}

}  // namespace pellmark::passlist
