#pragma once
// TUtcTime: a moment in UTC, the one time type of the orbit library.
//
// It holds seconds since 1970-01-01 00:00:00 UTC on the POSIX scale: every day has 86400
// seconds and leap seconds are not counted, so a difference of two times is off by the leap
// seconds between them (at most one in a pass, a few over years of history; far below what a
// pass prediction can notice). A double keeps the moment to better than a microsecond for
// any date of the satellite era. Calendar fields are the proleptic Gregorian calendar.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CivilDate.hpp"

namespace pellmark::orbit {

struct TCalendarTime {
  int Year = 2000;    // e.g. 2026
  int Month = 1;      // 1..12
  int Day = 1;        // 1..31
  int Hour = 0;       // 0..23
  int Minute = 0;     // 0..59
  double Second = 0;  // 0 <= Second < 60
  friend bool operator==(const TCalendarTime&, const TCalendarTime&) = default;
};

class TUtcTime {
 public:
  constexpr TUtcTime() = default;
  static constexpr TUtcTime FromUnixSeconds(double seconds) { return TUtcTime(seconds); }
  // Out-of-range fields carry over (month 13 is January of the next year, second 60 the next
  // minute), as the arithmetic of days and seconds gives them.
  static TUtcTime FromCalendar(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
  static TUtcTime FromCalendar(const TCalendarTime& calendar);
  // "YYYY-MM-DD", "YYYY-MM-DDThh:mm" or "YYYY-MM-DDThh:mm:ss[.fff]" (a blank instead of the
  // T is taken too; a trailing Z is allowed). nullopt for anything else, including impossible
  // dates such as 2003-02-30 or hours past 23.
  static std::optional<TUtcTime> Parse(std::string_view text);

  constexpr double UnixSeconds() const { return seconds_; }
  // Julian date (days since noon, 1 January 4713 BC), the scale of the sidereal time.
  constexpr double JulianDate() const { return seconds_ / 86400.0 + 2440587.5; }
  TCalendarTime Calendar() const;
  // "YYYY-MM-DD hh:mm:ss", seconds truncated; the year has as many digits as it needs (at
  // least four), so the fields cannot be cut by position past the year 9999.
  std::string Text() const;
  // "YYYY-MM-DD" and "YYYY-MM-DD hh:mm": the leading fields of Text.
  std::string DateText() const;
  std::string MinuteText() const;

  constexpr TUtcTime PlusSeconds(double seconds) const { return TUtcTime(seconds_ + seconds); }
  constexpr TUtcTime PlusMinutes(double minutes) const { return TUtcTime(seconds_ + 60.0 * minutes); }
  constexpr TUtcTime PlusDays(double days) const { return TUtcTime(seconds_ + 86400.0 * days); }
  // this - earlier, in seconds.
  constexpr double SecondsSince(TUtcTime earlier) const { return seconds_ - earlier.seconds_; }

  friend constexpr bool operator==(TUtcTime, TUtcTime) = default;
  friend constexpr auto operator<=>(TUtcTime, TUtcTime) = default;

 private:
  explicit constexpr TUtcTime(double seconds) : seconds_(seconds) {}
  double seconds_ = 0;
};

using core::DaysFromCivil;
using core::IsLeapYear;
using core::IsValidDate;

}  // namespace pellmark::orbit
