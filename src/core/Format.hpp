#pragma once
// Message formatting with the program's own conversions: %d an integer, %s a string, %f a
// fixed-point number with two decimals, %.1f and %.3f one and three decimals, %.8u and %.2d
// zero-padded integers, %9d an integer right-aligned nine wide, %% a percent sign. The
// decimal separator is the one of the user's locale (LC_NUMERIC). Integers and reals are
// written as C's printf writes them (%.2d of -5 is "-05"; reals rounded from their exact binary
// value). The arguments are checked against the conversions at run time: any other conversion,
// an argument of the wrong kind (%f wants a real, %d and %u an integer, %s a string), a
// negative value for %u, a missing argument or one left over throws std::invalid_argument
// naming the format, never reads garbage.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pellmark::core {

using FormatArg = std::variant<int64_t, uint64_t, long double, std::string_view>;

std::string FormatVector(std::string_view format, const std::vector<FormatArg>& args);

namespace detail {
template <typename T>
FormatArg ToFormatArg(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return int64_t{value};
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return int64_t{value};
  } else if constexpr (std::is_integral_v<T>) {
    return uint64_t{value};
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<long double>(value);
  } else {
    return std::string_view(value);
  }
}
}  // namespace detail

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatVector(format, {detail::ToFormatArg(args)...});
}

// The decimal separator of the user's locale: LC_NUMERIC as the environment chooses it (LC_ALL,
// then LC_NUMERIC, then LANG), whatever the program's global locale is. Read again whenever
// those variables change. '.' when the locale is not installed or its separator is not a
// single byte.
char DecimalSeparator();

}  // namespace pellmark::core
