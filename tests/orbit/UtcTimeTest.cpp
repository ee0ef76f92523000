#include <gtest/gtest.h>

#include <string>

#include "orbit/UtcTime.hpp"

namespace pellmark::orbit {
namespace {

TEST(UtcTime, CalendarAndJulianDate) {
  EXPECT_EQ(TUtcTime::FromCalendar(1970, 1, 1).UnixSeconds(), 0.0);
  EXPECT_DOUBLE_EQ(TUtcTime::FromCalendar(2000, 1, 1, 12).JulianDate(), 2451545.0);
  EXPECT_EQ(TUtcTime::FromCalendar(2000, 2, 29, 23, 59, 30).Text(), "2000-02-29 23:59:30");
  EXPECT_EQ(TUtcTime::FromCalendar(1969, 12, 31, 23).Text(), "1969-12-31 23:00:00");
  // Fields carry over.
  EXPECT_EQ(TUtcTime::FromCalendar(2003, 13, 1), TUtcTime::FromCalendar(2004, 1, 1));
  EXPECT_EQ(TUtcTime::FromCalendar(2003, 3, 0), TUtcTime::FromCalendar(2003, 2, 28));
  const TCalendarTime c = TUtcTime::FromCalendar(2026, 12, 22, 11, 30, 5.25).Calendar();
  EXPECT_EQ(c, (TCalendarTime{2026, 12, 22, 11, 30, 5.25}));
}

// Centuries are leap years only when 400 divides them: 2000 was one, 1900 and 2100 are not. Each
// road through the calendar (validation, days from a date, the date of a day) keeps the rule.
TEST(UtcTime, CenturiesAreLeapYearsOnlyWhen400DividesThem) {
  struct TCase {
    int Year;
    bool Leap;
  };
  for (const TCase c : {TCase{1900, false}, TCase{2000, true}, TCase{2024, true}, TCase{2056, true},
                        TCase{2096, true}, TCase{2100, false}, TCase{2200, false}, TCase{2400, true}}) {
    SCOPED_TRACE(c.Year);
    EXPECT_EQ(IsLeapYear(c.Year), c.Leap);
    EXPECT_EQ(IsValidDate(c.Year, 2, 29), c.Leap);
    const std::string day = std::to_string(c.Year) + "-02-29";
    EXPECT_EQ(TUtcTime::Parse(day).has_value(), c.Leap);
    EXPECT_EQ(DaysFromCivil(c.Year, 3, 1) - DaysFromCivil(c.Year, 2, 28), c.Leap ? 2 : 1);
    EXPECT_EQ(DaysFromCivil(c.Year + 1, 1, 1) - DaysFromCivil(c.Year, 1, 1), c.Leap ? 366 : 365);
    EXPECT_EQ(TUtcTime::FromCalendar(c.Year, 2, 28, 12).PlusDays(1).DateText(),
              std::to_string(c.Year) + (c.Leap ? "-02-29" : "-03-01"));
  }
  // Julian dates of the almanacs: 2100-01-01 00:00 is JD 2488069.5, so 1 March is 59 days on.
  EXPECT_DOUBLE_EQ(TUtcTime::FromCalendar(2100, 1, 1).JulianDate(), 2488069.5);
  EXPECT_DOUBLE_EQ(TUtcTime::FromCalendar(2100, 3, 1).JulianDate(), 2488128.5);
  EXPECT_DOUBLE_EQ(TUtcTime::FromCalendar(1900, 3, 1).JulianDate(), 2415079.5);
}

// The date and minute are the calendar's fields, never a cut of the full text: past the year
// 9999 the year has five digits.
TEST(UtcTime, DateAndMinuteTextsKeepWholeYears) {
  struct TCase {
    TUtcTime Time;
    const char* Text;
    const char* Date;
    const char* Minute;
  };
  const TCase cases[] = {
      {TUtcTime::FromCalendar(2024, 3, 1, 12, 5, 59.9), "2024-03-01 12:05:59", "2024-03-01",
       "2024-03-01 12:05"},
      {TUtcTime::FromCalendar(9999, 12, 31, 23, 59, 30), "9999-12-31 23:59:30", "9999-12-31",
       "9999-12-31 23:59"},
      {TUtcTime::FromCalendar(10000, 1, 1), "10000-01-01 00:00:00", "10000-01-01", "10000-01-01 00:00"},
      {TUtcTime::FromCalendar(1, 1, 1, 0, 1), "0001-01-01 00:01:00", "0001-01-01", "0001-01-01 00:01"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Time.Text(), c.Text);
    EXPECT_EQ(c.Time.DateText(), c.Date);
    EXPECT_EQ(c.Time.MinuteText(), c.Minute);
  }
}

TEST(UtcTime, Parse) {
  EXPECT_EQ(TUtcTime::Parse("2003-03-01"), TUtcTime::FromCalendar(2003, 3, 1));
  EXPECT_EQ(TUtcTime::Parse("2003-03-01T08:32"), TUtcTime::FromCalendar(2003, 3, 1, 8, 32));
  EXPECT_EQ(TUtcTime::Parse("2003-03-01 08:32:15Z"), TUtcTime::FromCalendar(2003, 3, 1, 8, 32, 15));
  EXPECT_EQ(TUtcTime::Parse("2003-03-01T08:32:15.5"), TUtcTime::FromCalendar(2003, 3, 1, 8, 32, 15.5));
  for (const char* bad :
       {"", "2003-3-01", "2003-02-29", "2003-03-01T24:00", "2003-03-01T08:60", "2003-03-01T08",
        "2003-03-01T08:32:61", "2003-03-01T08:32:15.", "2003-03-01x", "03-01-2003", "2003-03-01T08:32:15.5x"})
    EXPECT_FALSE(TUtcTime::Parse(bad).has_value()) << bad;
}

}  // namespace
}  // namespace pellmark::orbit
