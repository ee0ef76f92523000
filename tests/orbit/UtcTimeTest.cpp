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
