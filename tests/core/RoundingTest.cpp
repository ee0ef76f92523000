#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

#include "core/Errors.hpp"
#include "core/Rounding.hpp"

namespace pellmark::core {
namespace {

struct RoundCase {
  long double value;
  int64_t expected;
};

const RoundCase kCases[] = {
    {0.0L, 0},
    {-0.0L, 0},
    {0.4999999999L, 0},
    {0.5L, 0},
    {1.5L, 2},
    {2.5L, 2},
    {3.5L, 4},
    {-0.5L, 0},
    {-1.5L, -2},
    {-2.5L, -2},
    {2.5000001L, 3},
    {-2.4999999L, -2},
    {1e6L + 0.5L, 1000000},
    {0x1p62L + 0.5L, int64_t{1} << 62},
    {4194304.5L, 4194304},
    {8388609.5L, 8388610},  // ties beyond a float's precision
};

TEST(Rounding, NearestWithTiesToEvenInEveryMode) {
  const int saved = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    for (const RoundCase& c : kCases) {
      EXPECT_EQ(RoundToEven(c.value), c.expected) << static_cast<double>(c.value) << " mode " << mode;
      if (std::fabs(c.value) < 0x1p31L) {
        EXPECT_EQ(RoundToEven32(c.value), c.expected) << static_cast<double>(c.value) << " mode " << mode;
      }
    }
  }
  std::fesetround(saved);
}

TEST(Rounding, RangeLimitsAreExact) {
  EXPECT_EQ(RoundToEven(-0x1p63L), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundToEven(0x1p63L - 1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(RoundToEven32(2147483647.4L), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundToEven32(-2147483648.5L), std::numeric_limits<int32_t>::min());  // tie to even
}

TEST(Rounding, RefusesValuesOutsideTheRange) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  for (const long double value : {0x1p63L, -0x1p63L - 2, inf, -inf, nan}) {
    EXPECT_THROW(RoundToEven(value), std::out_of_range) << static_cast<double>(value);
  }
  for (const long double value : {2147483647.5L, -2147483649.0L, 1e10L, inf, nan}) {
    EXPECT_THROW(RoundToEven32(value), std::out_of_range) << static_cast<double>(value);
  }
  try {
    RoundToEven32(3e9L);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "RoundToEven: 3000000000 is outside the range of a 32-bit integer");
  }
  try {
    RoundToEven(nan);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "RoundToEven: cannot round NaN to a 64-bit integer");
  }
}

TEST(ZeroDivide, CheckedDivideThrowsNamingTheQuantity) {
  EXPECT_EQ(CheckedDivide(1.0, 4.0, "gain"), 0.25);
  EXPECT_EQ(CheckedDivide(7, 2, "count"), 3);
  for (const double zero : {0.0, -0.0}) {
    try {
      CheckedDivide(1.0, zero, "tone detector variance");
      ADD_FAILURE() << "no exception";
    } catch (const EZeroDivide& e) {
      EXPECT_STREQ(e.what(), "Floating point division by zero: tone detector variance");
    }
  }
  EXPECT_THROW(CheckedDivide(0.0f, 0.0f, "x"), std::runtime_error);
}

}  // namespace
}  // namespace pellmark::core
