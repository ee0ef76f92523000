/*
 * Collects element sets into one history per catalogue number and finds the set nearest a time.
 * ReadFile loads a file and passes it to ReadText, which pairs lines, has each pair parsed and
 * tried on the orbit model, and calls Add or records a problem. Add only appends and clears
 * settled_; Settle sorts, merges and names when Satellites or Find is next called. NearestIndex
 * relies on that order, so histories should be taken through those two.
 */
#include "orbit/ElementHistory.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "orbit/Sgp4.hpp"

namespace pellmark::orbit {

namespace {

// A name line longer than this is not a name but something else.
constexpr size_t kMaxNameLength = 80;

// Carriage returns go too, since files are opened in binary and split at line feeds alone.
std::string_view TrimmedRight(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

bool IsElementLine(std::string_view line, char number) {
  return line.size() >= 2 && line[0] == number && line[1] == ' ';
}

bool Ignored(std::string_view line) {
  line = TrimmedRight(line);
  size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

// Bytes outside printable ASCII become '?', one for each byte, so a two-byte UTF-8 letter shows as
// two; the text is cut at 40 bytes.
std::string Shown(std::string_view line) {
  std::string text;
  for (const char c : line.substr(0, 40))
    text += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) ? '?' : c;
  return line.size() > 40 ? text + "..." : text;
}

// "line 1, columns 21-32: ..." -> "columns 21-32: ...": the problem names the file's line.
std::string WithoutLinePrefix(std::string message) {
  if ((message.starts_with("line 1") || message.starts_with("line 2")) && message.size() > 8 &&
      (message.compare(6, 2, ", ") == 0 || message.compare(6, 2, ": ") == 0))
    return message.substr(8);
  return message;
}

}  // namespace

std::string TElementProblem::Text() const {
  return File + (Line > 0 ? ":" + std::to_string(Line) : std::string()) + ": " + Message;
}

size_t TSatelliteHistory::NearestIndex(TUtcTime time) const {
  // Finds the first set not older than time and compares it with the one before. With epochs at 0
  // h and 10 h, 5 h is a tie and takes the earlier, 6 h the later; a time outside the range takes
  // the nearest end.
  const auto later = std::lower_bound(Sets.begin(), Sets.end(), time,
                                      [](const TElementSet& set, TUtcTime t) { return set.Epoch < t; });
  if (later == Sets.begin()) return 0;
  if (later == Sets.end()) return Sets.size() - 1;
  const auto earlier = std::prev(later);
  const double before = time.SecondsSince(earlier->Epoch), after = later->Epoch.SecondsSince(time);
  return static_cast<size_t>((after < before ? later : earlier) - Sets.begin());
}

const TElementSet& TSatelliteHistory::Nearest(TUtcTime time) const { return Sets[NearestIndex(time)]; }

bool TElementHistory::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  // On some platforms a directory opens as a stream, hence the separate test; the error code keeps
  // the test from throwing.
  if (!in || std::filesystem::is_directory(path, error)) {
    problems_.push_back({path.string(), 0, "cannot be read"});
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    problems_.push_back({path.string(), 0, "cannot be read"});
    return false;
  }
  ReadText(text.str(), path.string());
  return true;
}

void TElementHistory::ReadText(std::string_view text, const std::string& file) {
  std::vector<std::string_view> lines;
  // The views point into text. After a final newline one empty line follows, which the loop below
  // ignores.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  auto problem = [&](size_t index, const std::string& message) {
    problems_.push_back({file, static_cast<int>(index + 1), message});
  };

  size_t i = 0;
  while (i < lines.size()) {
    if (Ignored(lines[i])) {
      ++i;
      continue;
    }
    std::string_view name;
    size_t first = i;
    if (!IsElementLine(lines[i], '1') && !IsElementLine(lines[i], '2')) {
      // A name line: the next line must start its set.
      name = TrimmedRight(lines[i]);
      first = i + 1;
      if (first >= lines.size() || !IsElementLine(lines[first], '1')) {
        problem(i, "\"" + Shown(lines[i]) +
                       "\" is neither a satellite name followed by line 1 of its set nor an element line");
        // Only this line is skipped, as the next one may be the real name of a set.
        ++i;
        continue;
      }
      if (name.size() > kMaxNameLength) {
        problem(i, "a satellite name of more than 80 characters");
        // Skips the set along with its name; otherwise its two lines would be read next as a set
        // without a name.
        i = first + (first + 1 < lines.size() && IsElementLine(lines[first + 1], '2') ? 2 : 1);
        continue;
      }
    }
    if (IsElementLine(lines[first], '2')) {
      problem(first, "line 2 of a set without its line 1");
      i = first + 1;
      continue;
    }
    if (first + 1 >= lines.size() || !IsElementLine(lines[first + 1], '2')) {
      problem(first, "line 1 of a set without its line 2");
      // Resumes at the very next line, so of three lines starting 1, 1, 2 the first is reported
      // and the other two still form a set.
      i = first + 1;
      continue;
    }
    try {
      // Parsing and building the model may both throw, and Add comes last, so a refused set does
      // not enter the history.
      const TElementSet set = ParseElementSet(lines[first], lines[first + 1], name);
      const TSgp4 model(set);  // refuses elements the model cannot propagate
      Add(set);
    } catch (const TElementSetError& e) {
      // The message names the line of the set; the problem names the line of the file.
      problem(e.LineInSet() == 2 ? first + 1 : first, WithoutLinePrefix(e.what()));
    } catch (const TSgp4Error& e) {
      problem(first, e.what());
    }
    i = first + 2;
  }
}

void TElementHistory::Add(const TElementSet& set) {
  auto found = std::find_if(satellites_.begin(), satellites_.end(),
                            [&](const TSatelliteHistory& s) { return s.CatalogNumber == set.CatalogNumber; });
  if (found == satellites_.end()) {
    satellites_.push_back({set.Name, set.CatalogNumber, {set}});
  } else {
    found->Sets.push_back(set);
  }
  settled_ = false;
}

void TElementHistory::Settle() const {
  if (settled_) return;
  for (TSatelliteHistory& s : satellites_) {
    // Stability matters: sets of equal epoch stay in the order they were added, so the merge below
    // can let the later one replace the earlier.
    std::stable_sort(s.Sets.begin(), s.Sets.end(),
                     [](const TElementSet& a, const TElementSet& b) { return a.Epoch < b.Epoch; });
    // Of sets of one epoch the one read last stays, keeping a name only the other had.
    std::vector<TElementSet> kept;
    const std::string unnamed = std::to_string(s.CatalogNumber);
    for (TElementSet& set : s.Sets) {
      if (!kept.empty() && kept.back().Epoch == set.Epoch) {
        if (set.Name == unnamed) set.Name = kept.back().Name;
        kept.back() = std::move(set);
      } else {
        kept.push_back(std::move(set));
      }
    }
    s.Sets = std::move(kept);
    const std::string number = std::to_string(s.CatalogNumber);
    s.Name = number;
    // Walks from the newest set back, so a recent set without a name does not hide an older name.
    for (auto set = s.Sets.rbegin(); set != s.Sets.rend(); ++set)
      if (set->Name != number) {
        s.Name = set->Name;
        break;
      }
  }
  // Runs after the names are final, since they are the sort key.
  std::sort(satellites_.begin(), satellites_.end(),
            [](const TSatelliteHistory& a, const TSatelliteHistory& b) {
              return a.Name != b.Name ? a.Name < b.Name : a.CatalogNumber < b.CatalogNumber;
            });
  settled_ = true;
}

const std::vector<TSatelliteHistory>& TElementHistory::Satellites() const {
  Settle();
  return satellites_;
}

const TSatelliteHistory* TElementHistory::Find(std::string_view name_or_number) const {
  Settle();
  const std::string name = NormalisedSatelliteName(name_or_number);
  for (const TSatelliteHistory& s : satellites_)
    if (s.Name == name) return &s;
  int number = 0;
  // The whole text must be a number: 123X parses as 123 but stops early and is refused. Names were
  // tried first, so a name made of digits wins over a catalogue number.
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error == std::errc() && end == name.data() + name.size())
    for (const TSatelliteHistory& s : satellites_)
      if (s.CatalogNumber == number) return &s;
  return nullptr;
}

}  // namespace pellmark::orbit
