#pragma once
// The local time zone as the C library knows it (TZ, /etc/localtime), in the shape of the
// Windows time-zone query: UTC = local time + bias, in minutes. Bias is the standard-time
// bias; the offset in force is Bias + StandardBias in standard time and Bias + DaylightBias
// in daylight time, which equals -tm_gmtoff / 60 at the moment queried. The names are the
// C library's abbreviations (tzname), e.g. "CET" and "CEST".
#include <cstdint>
#include <ctime>
#include <string>

namespace pellmark::platform {

enum class TimeZoneState {
  Invalid,          // the query failed (localtime_r refused the time)
  NoDaylightRules,  // the zone never changes to daylight time (the C library's daylight == 0)
  Standard,         // standard time in force
  Daylight,         // daylight time in force
};

struct TimeZoneInformation {
  TimeZoneState state = TimeZoneState::Invalid;
  std::int32_t bias = 0;          // minutes, standard time: UTC = local + bias
  std::int32_t standardBias = 0;  // always 0: the standard offset is all in `bias`
  std::int32_t daylightBias = 0;  // daylight minus standard offset, e.g. -60
  std::string standardName;
  std::string daylightName;  // "" for a zone without daylight rules

  // The bias in force: bias + daylightBias in daylight time, else bias (0 when Invalid).
  std::int32_t CurrentBias() const;
};

// Queries the zone at `at` (tzset is called first, so a changed TZ takes effect).
TimeZoneInformation GetTimeZoneInformation(std::time_t at);
// The zone now.
TimeZoneInformation GetTimeZoneInformation();

}  // namespace pellmark::platform
