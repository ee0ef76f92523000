#include "orbit/UtcTime.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pellmark::orbit {

namespace {

// The inverse of DaysFromCivil (Howard Hinnant's civil-from-days).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

bool ReadDigits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  for (size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  std::from_chars(text.data() + at, text.data() + at + count, value);
  return true;
}

}  // namespace

TUtcTime TUtcTime::FromCalendar(int year, int month, int day, int hour, int minute, double second) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day));
  return TUtcTime(days * 86400.0 + hour * 3600.0 + minute * 60.0 + second);
}

TUtcTime TUtcTime::FromCalendar(const TCalendarTime& c) {
  return FromCalendar(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
}

std::optional<TUtcTime> TUtcTime::Parse(std::string_view text) {
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day) || !IsValidDate(year, month, day))
    return std::nullopt;
  double fraction = 0;
  if (text.size() > 10) {
    if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text.size() < 16 || text[13] != ':' ||
        !ReadDigits(text, 11, 2, hour) || !ReadDigits(text, 14, 2, minute) || hour > 23 || minute > 59)
      return std::nullopt;
    if (text.size() > 16) {
      if (text[16] != ':' || !ReadDigits(text, 17, 2, second) || second > 59) return std::nullopt;
      if (text.size() > 19) {
        if (text[19] != '.' || text.size() == 20) return std::nullopt;
        double scale = 0.1;
        for (size_t i = 20; i < text.size(); ++i, scale /= 10) {
          if (text[i] < '0' || text[i] > '9') return std::nullopt;
          fraction += (text[i] - '0') * scale;
        }
      }
    }
  }
  return FromCalendar(year, month, day, hour, minute, second + fraction);
}

TCalendarTime TUtcTime::Calendar() const {
  const double days = std::floor(seconds_ / 86400.0);
  double rest = seconds_ - days * 86400.0;
  if (rest >= 86400.0) rest = std::nextafter(86400.0, 0.0);  // rounding at the day's very end
  TCalendarTime c;
  CivilFromDays(static_cast<int64_t>(days), c.Year, c.Month, c.Day);
  c.Hour = static_cast<int>(rest / 3600.0);
  rest -= c.Hour * 3600.0;
  c.Minute = static_cast<int>(rest / 60.0);
  c.Second = rest - c.Minute * 60.0;
  if (c.Minute > 59) c.Minute = 59;
  return c;
}

std::string TUtcTime::Text() const {
  const TCalendarTime c = Calendar();
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                static_cast<int>(c.Second));
  return text;
}

std::string TUtcTime::DateText() const {
  const TCalendarTime c = Calendar();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.Year, c.Month, c.Day);
  return text;
}

std::string TUtcTime::MinuteText() const {
  const TCalendarTime c = Calendar();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", c.Year, c.Month, c.Day, c.Hour, c.Minute);
  return text;
}

}  // namespace pellmark::orbit
