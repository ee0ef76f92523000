#include "passlist/WholeNumber.hpp"

#include <charconv>

namespace pellmark::passlist {

EConvertError::EConvertError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid whole number") {}

std::optional<int32_t> ReadWholeNumber(std::string_view text) {
  // from_chars takes a minus but not a plus; "+-1" must still fail.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

int32_t StrToInt(std::string_view text) {
  const std::optional<int32_t> value = ReadWholeNumber(text);
  if (!value) throw EConvertError(text);
  return *value;
}

}  // namespace pellmark::passlist
