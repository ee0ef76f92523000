#include <gtest/gtest.h>

#include "platform/Clock.hpp"
#include "support/ScopedTz.hpp"

namespace pellmark::platform {
namespace {

TEST(ClockTest, SystemClockGivesLocalCalendarFields) {
  const test::ScopedTz zone("CET-1CEST,M3.5.0,M10.5.0/3");
  using namespace std::chrono;
  struct Case {
    system_clock::time_point when;
    LocalDateTime expected;
  };
  const Case cases[] = {
      // 2026-03-29 00:59:59.999 UTC, one moment before the change to summer time.
      {system_clock::time_point(milliseconds(1774745999999)), {2026, 3, 29, 1, 59, 59, 999}},
      {system_clock::time_point(milliseconds(1774746000000)), {2026, 3, 29, 3, 0, 0, 0}},
      // Before 1970 the milliseconds still count forward within the second.
      {system_clock::time_point(milliseconds(-250)), {1970, 1, 1, 0, 59, 59, 750}},
  };
  for (const auto& c : cases) EXPECT_EQ(TSystemClock::ToLocal(c.when), c.expected);
}

TEST(ClockTest, FixedClockIsInjectable) {
  TFixedClock clock({2026, 12, 31, 23, 59, 0, 0});
  const IClock& asInterface = clock;
  EXPECT_EQ(asInterface.Now().minute, 59);
  clock.Set({2027, 1, 1, 0, 0, 0, 0});
  EXPECT_EQ(asInterface.Now().year, 2027);
}

}  // namespace
}  // namespace pellmark::platform
