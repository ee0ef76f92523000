#pragma once
// Whole numbers read from outside text (pass-list durations and time keys): an optional sign
// and decimal digits, nothing else, within the signed 32-bit range.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellmark::passlist {

// A text that should have been a whole number was not. The message names the text:
// "'abc' is not a valid whole number".
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(std::string_view text);
};

std::optional<int32_t> ReadWholeNumber(std::string_view text);
// As ReadWholeNumber, but throws EConvertError for a text that is not a whole number.
int32_t StrToInt(std::string_view text);

}  // namespace pellmark::passlist
