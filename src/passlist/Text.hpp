#pragma once
// The text rules the controller applies to names and pass-list lines: letter case is folded
// for ASCII letters only, and trimming removes blanks and control characters (every byte at
// or below the blank) from both ends.
#include <string>
#include <string_view>

namespace pellmark::passlist {

std::string UpperCase(std::string_view text);
std::string_view Trim(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);

}  // namespace pellmark::passlist
