/*
 * Runs GetTimeZoneInformation under a series of POSIX TZ strings at two fixed instants and
 * compares the state, biases and names with a table; a second test covers an instant that cannot
 * be converted. The zone is set through ScopedTz before the query, because the query takes its
 * rules from the TZ variable of the process.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/TimeZone.hpp"
#include "support/ScopedTz.hpp"

namespace pellmark::platform {
namespace {

using test::ScopedTz;

constexpr std::time_t kJanuary = 1768478400;  // 2026-01-15 12:00 UTC
constexpr std::time_t kJuly = 1784116800;     // 2026-07-15 12:00 UTC

// Biases are minutes to add to local time to get UTC, so zones east of Greenwich are negative.
// daylightBias is added to bias while daylight time holds: CET in July gives -60 + -60 = -120, EST
// gives 300 - 60 = 240.
struct Case {
  const char* tz;
  std::time_t at;
  TimeZoneState state;
  std::int32_t bias;
  std::int32_t daylightBias;
  const char* standardName;
  const char* daylightName;
  std::int32_t currentBias;
};

TEST(TimeZoneTest, ZonesFromTheEnvironment) {
  const Case cases[] = {
      {"UTC0", kJuly, TimeZoneState::NoDaylightRules, 0, 0, "UTC", "", 0},
      {"JST-9", kJanuary, TimeZoneState::NoDaylightRules, -540, 0, "JST", "", -540},
      {"<+0545>-5:45", kJuly, TimeZoneState::NoDaylightRules, -345, 0, "+0545", "", -345},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJanuary, TimeZoneState::Standard, -60, -60, "CET", "CEST", -60},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJuly, TimeZoneState::Daylight, -60, -60, "CET", "CEST", -120},
      {"EST5EDT", kJanuary, TimeZoneState::Standard, 300, -60, "EST", "EDT", 300},
      {"EST5EDT", kJuly, TimeZoneState::Daylight, 300, -60, "EST", "EDT", 240},
      // Southern hemisphere: daylight time over the turn of the year.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", kJanuary, TimeZoneState::Daylight, -600, -60, "AEST", "AEDT", -660},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", kJuly, TimeZoneState::Standard, -600, -60, "AEST", "AEDT", -600},
      // Half an hour of daylight saving.
      {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", kJanuary, TimeZoneState::Daylight, -630, -30, "LHST", "LHDT",
       -660},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + (c.at == kJanuary ? " January" : " July"));
    ScopedTz zone(c.tz);
    const TimeZoneInformation info = GetTimeZoneInformation(c.at);
    EXPECT_EQ(info.state, c.state);
    EXPECT_EQ(info.bias, c.bias);
    EXPECT_EQ(info.standardBias, 0);
    EXPECT_EQ(info.daylightBias, c.daylightBias);
    EXPECT_EQ(info.standardName, c.standardName);
    EXPECT_EQ(info.daylightName, c.daylightName);
    EXPECT_EQ(info.CurrentBias(), c.currentBias);
    // UTC = local time + bias, whatever the zone.
    std::tm tm{};
    ASSERT_TRUE(::localtime_r(&c.at, &tm));
    // tm_gmtoff counts seconds east of UTC, the opposite sign of a bias: CEST has 7200, which
    // gives -120.
    EXPECT_EQ(info.CurrentBias(), -tm.tm_gmtoff / 60);
  }
}

TEST(TimeZoneTest, FailedQueryIsInvalidWithNoOffset) {
  // This zone has a bias other than zero, so a CurrentBias of 0 below comes from the failure and
  // not from the zone.
  ScopedTz zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Beyond what struct tm's int year can hold.
  const TimeZoneInformation info = GetTimeZoneInformation(std::numeric_limits<std::time_t>::max());
  EXPECT_EQ(info.state, TimeZoneState::Invalid);
  EXPECT_EQ(info.CurrentBias(), 0);
}

}  // namespace
}  // namespace pellmark::platform
