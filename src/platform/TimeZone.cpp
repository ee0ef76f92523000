#include "platform/TimeZone.hpp"

#include <time.h>

namespace pellmark::platform {

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

// Looks ahead over a year for a moment in the wanted state; the zone's offsets then follow
// from tm_gmtoff, which the C library gives only for a moment, not for a zone.
bool FindOffset(std::time_t from, bool daylightTime, long& offsetSeconds) {
  for (int step = 1; step <= 26; ++step) {
    const std::time_t probe = from + step * 14 * kDay;
    std::tm tm{};
    if (!::localtime_r(&probe, &tm)) continue;
    if ((tm.tm_isdst > 0) == daylightTime) {
      offsetSeconds = tm.tm_gmtoff;
      return true;
    }
  }
  return false;
}

}  // namespace

std::int32_t TimeZoneInformation::CurrentBias() const {
  switch (state) {
    case TimeZoneState::Standard:
      return bias + standardBias;
    case TimeZoneState::Daylight:
      return bias + daylightBias;
    case TimeZoneState::NoDaylightRules:
      return bias;
    case TimeZoneState::Invalid:
      break;
  }
  return 0;
}

TimeZoneInformation GetTimeZoneInformation(std::time_t at) {
  ::tzset();
  TimeZoneInformation info;
  std::tm now{};
  if (!::localtime_r(&at, &now)) return info;

  const bool inDaylight = now.tm_isdst > 0;
  long standardOffset = now.tm_gmtoff;
  long daylightOffset = now.tm_gmtoff;
  bool hasDaylight = ::daylight != 0;
  if (hasDaylight && inDaylight) {
    if (!FindOffset(at, false, standardOffset)) standardOffset = -::timezone;
  } else if (hasDaylight) {
    // A zone that kept daylight time only in the past has no rules for now.
    hasDaylight = FindOffset(at, true, daylightOffset);
  }

  info.standardName = ::tzname[0] ? ::tzname[0] : "";
  if (!hasDaylight) {
    info.state = TimeZoneState::NoDaylightRules;
    info.bias = static_cast<std::int32_t>(-now.tm_gmtoff / 60);
    return info;
  }
  info.state = inDaylight ? TimeZoneState::Daylight : TimeZoneState::Standard;
  info.daylightName = ::tzname[1] ? ::tzname[1] : "";
  info.bias = static_cast<std::int32_t>(-standardOffset / 60);
  info.daylightBias = static_cast<std::int32_t>(-(daylightOffset - standardOffset) / 60);
  return info;
}

TimeZoneInformation GetTimeZoneInformation() { return GetTimeZoneInformation(std::time(nullptr)); }

}  // namespace pellmark::platform
