#include <gtest/gtest.h>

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
