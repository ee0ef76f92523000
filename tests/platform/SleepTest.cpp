#include <gtest/gtest.h>

#include <chrono>

#include "platform/Sleep.hpp"

namespace pellmark::platform {
namespace {

using Clock = std::chrono::steady_clock;

double SleptMs(TSleeper& sleeper, std::int32_t ms) {
  const auto start = Clock::now();
  sleeper.Sleep(ms);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Only lower bounds are exact; the upper bounds are an order of magnitude away from what a
// wrong scale would give, so a loaded machine cannot make them fail.
TEST(SleepTest, ScaleShortensOrStretchesTheRealWait) {
  TSleeper real;
  EXPECT_EQ(real.Scale(), 1.0);
  EXPECT_GE(SleptMs(real, 20), 20.0);

  TSleeper half(0.5);
  EXPECT_GE(SleptMs(half, 40), 20.0);

  TSleeper fast(0.0001);
  EXPECT_LT(SleptMs(fast, 60000), 3000.0);  // a requested minute takes about 6 ms

  for (double none : {0.0, -1.0}) {
    TSleeper never(none);
    EXPECT_EQ(never.Scale(), 0.0);
    EXPECT_LT(SleptMs(never, 1000000000), 1000.0);
  }
  EXPECT_LT(SleptMs(real, -5), 1000.0);
}

}  // namespace
}  // namespace pellmark::platform
