#pragma once
// The one-line form of a list of strings used for the decoder parameter table and the
// scanner's masks. Writing joins entries with commas; an entry holding a character at or
// below the blank, a double quote or a comma is quoted with inner quotes doubled; an empty
// entry is written as nothing, and a list of exactly one empty entry as "". Reading skips
// characters at or below the blank around each entry; two commas in a row give an empty
// entry and a comma at the very end adds none (so a trailing empty entry is lost on a round
// trip, which stored settings rely on). Reading never fails: an unclosed quote runs to the end.
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::core {

std::string WriteCommaText(const std::vector<std::string>& entries);
std::vector<std::string> ReadCommaText(std::string_view text);

}  // namespace pellmark::core
