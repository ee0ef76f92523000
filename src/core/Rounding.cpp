#include "core/Rounding.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace pellmark::core {

namespace {

std::string Describe(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", value);
  return text;
}

// std::round is the same in every rounding mode, and the tie test below is exact (r - value is
// at most one half and computed without error), so the caller's mode cannot leak in.
long double NearestTiesToEven(long double value) {
  const long double r = std::round(value);
  if (std::fabs(r - value) == 0.5L) return 2.0L * std::round(value / 2.0L);
  return r;
}

long double CheckedNearest(long double value, long double min, long double limit, const char* target) {
  if (std::isnan(value)) throw std::out_of_range(std::string("RoundToEven: cannot round NaN to ") + target);
  const long double r = NearestTiesToEven(value);
  // limit is one past the largest value, a power of two and so exact in long double.
  if (!(r >= min && r < limit)) {
    throw std::out_of_range("RoundToEven: " + Describe(value) + " is outside the range of " + target);
  }
  return r;
}

}  // namespace

int64_t RoundToEven(long double value) {
  return static_cast<int64_t>(CheckedNearest(value, -0x1p63L, 0x1p63L, "a 64-bit integer"));
}

int32_t RoundToEven32(long double value) {
  return static_cast<int32_t>(CheckedNearest(value, -0x1p31L, 0x1p31L, "a 32-bit integer"));
}

}  // namespace pellmark::core
