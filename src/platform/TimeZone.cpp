#include "platform/TimeZone.hpp"

#include <time.h>

namespace pellmark::platform {

namespace {

constexpr std::time_t kDay = 24 * 60 * 60;

// Looks ahead over a year for a moment in the wanted state; the zone's offsets then follow
// from tm_gmtoff, which the C library gives only for a moment, not for a zone.
bool FindOffset(std::time_t from, bool daylight_time, long& offset_seconds) {
  for (int step = 1; step <= 26; ++step) {
    const std::time_t probe = from + step * 14 * kDay;
    std::tm tm{};
    if (!::localtime_r(&probe, &tm)) continue;
    if ((tm.tm_isdst > 0) == daylight_time) {
      offset_seconds = tm.tm_gmtoff;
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

  const bool in_daylight = now.tm_isdst > 0;
  long standard_offset = now.tm_gmtoff;
  long daylight_offset = now.tm_gmtoff;
  bool has_daylight = ::daylight != 0;
  if (has_daylight && in_daylight) {
    if (!FindOffset(at, false, standard_offset)) standard_offset = -::timezone;
  } else if (has_daylight) {
    // A zone that kept daylight time only in the past has no rules for now.
    has_daylight = FindOffset(at, true, daylight_offset);
  }

  info.standardName = ::tzname[0] ? ::tzname[0] : "";
  if (!has_daylight) {
    info.state = TimeZoneState::NoDaylightRules;
    info.bias = static_cast<std::int32_t>(-now.tm_gmtoff / 60);
    return info;
  }
  info.state = in_daylight ? TimeZoneState::Daylight : TimeZoneState::Standard;
  info.daylightName = ::tzname[1] ? ::tzname[1] : "";
  info.bias = static_cast<std::int32_t>(-standard_offset / 60);
  info.daylightBias = static_cast<std::int32_t>(-(daylight_offset - standard_offset) / 60);
  return info;
}

TimeZoneInformation GetTimeZoneInformation() { return GetTimeZoneInformation(std::time(nullptr)); }

}  // namespace pellmark::platform
