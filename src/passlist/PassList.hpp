#pragma once
// The pass list Orbelin writes: one pass per line, fields separated by blanks, read in upper
// case, in one of three layouts recognised line by line:
//   plain    06151230 S 15 NOAA 14                pass id = start MMDDhhmm, direction,
//                                                 minutes, satellite (rest of the line)
//   long id  06151230xyz N field 901 NOAA 14      id longer than 8 (its first 8 the start),
//                                                 direction, an ignored field, seconds
//                                                 (rounded up to minutes), satellite
//   dated    200006151230 S 15 NOAA 14            a year above 1957, then the plain layout
// The direction is northbound when its field begins with N. A duration that is not a whole
// number ends the parse with EConvertError naming the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringList.hpp"
#include "passlist/PassDetails.hpp"

namespace pellmark::passlist {

// The lines of a pass-list file: CR LF, a lone CR or a lone LF end a line; lines holding only
// blanks and control characters are left out, so they can never stop a parse.
std::vector<std::string> SplitPassListText(std::string_view bytes);

// The lines of the file at path, or nothing when it cannot be opened or read.
std::optional<std::vector<std::string>> ReadPassListFile(const std::string& path);

// The first 8 characters of the line in upper case, after the year of a dated line.
std::string PassLineTimeKey(std::string_view line);

// The year of a dated line (its first four characters as a whole number above 1957), or
// nothing for the other layouts.
std::optional<int> PassLineYear(std::string_view line);

// One line as a pass; throws EConvertError when its duration is not a whole number.
TPassDetails ParsePassLine(std::string_view line);

// Rebuilds passes (one record per line, key = TimeKey, in line order) and the day range from
// the lines. first_day is the month and day of the first line's key, last_day of the last
// line's; each is set as its line is reached, before that line's duration is read. On a bad
// duration the passes before the line stay and EConvertError propagates.
void ParsePassLines(const core::StringList& lines, core::StringList& passes, std::string& first_day,
                    std::string& last_day);

// How a pass is shown on the passes tab: "%s %s %d %s" of TimeKey, N or S, Minutes, Satellite.
std::string PassListBoxLine(const TPassDetails& pass);

// One year's passes as a run matches them.
struct TPassSet {
  core::StringList Passes;  // records TPassDetails, in time order
  std::string FirstPassDay;
  std::string LastPassDay;
};

// Whether any line is dated. Without dated lines a list is the same for every year.
bool HasDatedLines(const core::StringList& lines);

// The passes of one year: the dated lines of that year and every undated line, ordered by
// their time key (so undated and dated lines interleave as the passes happened), parsed as
// ParsePassLines does. Throws EConvertError as it does.
void ParseYearPasses(const core::StringList& lines, int year, TPassSet& set);

// A list as the tracker keeps it: sorted, each line once (letter case ignored).
core::StringList SortedPassLines();
// Adds the lines to the list; returns how many were new.
int MergePassLines(core::StringList& list, const std::vector<std::string>& lines);
// The file's text: every line ended by CR LF.
std::string PassListText(const core::StringList& list);

}  // namespace pellmark::passlist
