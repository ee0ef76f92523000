#pragma once
// The proleptic Gregorian calendar, used wherever a date is checked or counted: orbit epochs,
// prediction windows and the dates read from recorders' file names must agree on which days exist.
#include <cstdint>

namespace pellmark::core {

// Days from 1970-01-01 to the given date (negative before). Months outside 1..12 carry into the
// year, so fields that overflowed in arithmetic still name a day.
int64_t DaysFromCivil(int year, int month, int day);
// Whether year-month-day is a date of the calendar.
bool IsValidDate(int year, int month, int day);
// Every fourth year, but not the centuries that 400 does not divide (2100 is none).
bool IsLeapYear(int year);

}  // namespace pellmark::core
