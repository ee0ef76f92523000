// Start times read from other recorders' file names: every shape of the table, the bounds
// that keep frequencies and counters from being read as dates, and names that fit nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "import/NamePatterns.hpp"

namespace pellmark::import {
namespace {

struct TNameCase {
  const char* Name;
  const char* Shape;  // the pattern that must read it
  int Year, Month, Day, Hour, Minute, Second;
  bool Utc;
  const char* Text;  // the part of the name the time was read from
};

const TNameCase kNameCases[] = {
    {"2024-06-15T12:33:00Z", "YYYY~MM~DD~hh~mm~ssZ", 2024, 6, 15, 12, 33, 0, true, "2024-06-15T12:33:00Z"},
    {"pass 2024.06.15_12.33.59", "YYYY~MM~DD~hh~mm~ssZ", 2024, 6, 15, 12, 33, 59, false,
     "2024.06.15_12.33.59"},
    {"2024-06-15 12-33", "YYYY~MM~DD~hh~mmZ", 2024, 6, 15, 12, 33, 0, false, "2024-06-15 12-33"},
    {"gqrx_20240615_123300_137100000", "YYYYMMDD~hhmmssZ", 2024, 6, 15, 12, 33, 0, false, "20240615_123300"},
    {"SDRSharp_20200906_225810Z_137620000Hz_AF", "YYYYMMDD~hhmmssZ", 2020, 9, 6, 22, 58, 10, true,
     "20200906_225810Z"},
    {"HDSDR_20130324_140153Z_137100kHz_AF", "YYYYMMDD~hhmmssZ", 2013, 3, 24, 14, 1, 53, true,
     "20130324_140153Z"},
    {"20240615T123300z", "YYYYMMDD~hhmmssZ", 2024, 6, 15, 12, 33, 0, true, "20240615T123300z"},
    {"noaa19-20240615-1233", "YYYYMMDD~hhmmZ", 2024, 6, 15, 12, 33, 0, false, "20240615-1233"},
    {"20240615123300", "YYYYMMDDhhmmssZ", 2024, 6, 15, 12, 33, 0, false, "20240615123300"},
    {"noaa-15-202406151233", "YYYYMMDDhhmm", 2024, 6, 15, 12, 33, 0, false, "202406151233"},
    {"audio_137100000Hz_12-33-00_15-06-2024", "hh~mm~ss~DD~MM~YYYY", 2024, 6, 15, 12, 33, 0, false,
     "12-33-00_15-06-2024"},
    {"rtl_1718454780", "UUUUUUUUUU", 2024, 6, 15, 12, 33, 0, true, "1718454780"},
    {"06151233", "MMDDhhmm", 0, 6, 15, 12, 33, 0, false, "06151233"},
    {"02291200 leap", "MMDDhhmm", 0, 2, 29, 12, 0, 0, false, "02291200"},
    // A date that fails validation at one place is looked for further on.
    {"20241315_000000 then 20240101_000000", "YYYYMMDD~hhmmssZ", 2024, 1, 1, 0, 0, 0, false,
     "20240101_000000"},
};

TEST(NamePatterns, EveryShapeOfTheTableReadsItsRecorderNames) {
  std::set<std::string> shapes_read;
  for (const TNameCase& c : kNameCases) {
    SCOPED_TRACE(c.Name);
    const std::optional<TNameTime> t = ParseNameTime(c.Name);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->Pattern->Shape, c.Shape);
    EXPECT_EQ(t->Year, c.Year);
    EXPECT_EQ(t->Month, c.Month);
    EXPECT_EQ(t->Day, c.Day);
    EXPECT_EQ(t->Hour, c.Hour);
    EXPECT_EQ(t->Minute, c.Minute);
    EXPECT_EQ(t->Second, c.Second);
    EXPECT_EQ(t->Utc, c.Utc);
    EXPECT_EQ(std::string(c.Name).substr(t->Position, t->Length), c.Text);
    shapes_read.insert(std::string(t->Pattern->Shape));
  }
  // The table above covers the whole table of the program (and so its --help).
  for (const TNamePattern& pattern : NamePatterns()) {
    EXPECT_TRUE(shapes_read.count(std::string(pattern.Shape))) << pattern.Shape;
    // Each example the help gives reads by its own shape.
    const std::string example(pattern.Example.substr(0, pattern.Example.find(".wav")));
    const std::optional<TNameTime> t = ParseNameTime(example);
    ASSERT_TRUE(t.has_value()) << example;
    EXPECT_EQ(t->Pattern, &pattern) << example;
  }
}

TEST(NamePatterns, NamesWithoutAValidTimeGiveNothing) {
  for (const char* name : {
           "", "pass", "RECORD", "13151233",  // month 13
           "06311233",                        // 31 June
           "02301200",                        // 30 February
           "06152433",                        // hour 24
           "06151260",                        // minute 60
           "20230229_120000",                 // not a leap year
           "gqrx_137100000",                  // a frequency alone
           "x061512330",                      // nine digits: neither MMDDhhmm nor a Unix time
           "0900000000", "5000000000",        // ten digits outside 2000..2100
           "recording 0615 1233",             // pieces without a shape
           "2024-06-15",                      // a date without a time
           "120240615_123300",                // a year cut out of a longer number
       }) {
    EXPECT_FALSE(ParseNameTime(name).has_value()) << name;
  }
}

// A counter or a frequency run on after a time's digits makes them part of a longer number:
// its front is no time, whichever shape it would fit.
TEST(NamePatterns, TheFrontOfALongerDigitRunIsNoTime) {
  for (const char* name : {
           "20240615_1233001",                 // YYYYMMDD~hhmmss, then a digit
           "gqrx_20240615_1233001_137100000",  // the same inside a name
           "noaa19-20240615-12331",            // YYYYMMDD~hhmm, then a digit
           "2024061512330",                    // YYYYMMDDhhmm (and a Unix time) at the front
           "2024-06-15 12-331",                // YYYY~MM~DD~hh~mm, then a digit
           "12-33-00_15-06-20241",             // hh~mm~ss~DD~MM~YYYY, then a digit
           "rtl_17184547801",                  // a Unix time, then a digit
           "061512331",                        // the controller's MMDDhhmm, then a digit
       }) {
    const std::optional<TNameTime> t = ParseNameTime(name);
    EXPECT_FALSE(t.has_value()) << name << " read by " << (t ? t->Pattern->Shape : "");
  }
}

TEST(NamePatterns, TheControllersOwnNameCountsOnlyAtTheStart) {
  EXPECT_FALSE(ParseNameTime("noaa 06151233").has_value());
  const std::optional<TNameTime> t = ParseNameTime("06151233noaa");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->Length, 8u);
}

}  // namespace
}  // namespace pellmark::import
