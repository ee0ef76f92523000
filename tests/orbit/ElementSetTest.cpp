#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "orbit/ElementSet.hpp"

namespace pellmark::orbit {
namespace {

// Both lines are exactly 69 columns and end in their right checksums, 8 and 9. The edits below
// address fields by column, so the spacing matters.
const std::string kLine1 = "1 33591U 09005A   24001.50000000  .00000100  00000-0  79000-4 0  9998";
const std::string kLine2 = "2 33591  99.1000  50.0000 0014000 100.0000 260.0000 14.12500000780009";

TEST(ElementSet, ReadsEveryField) {
  // A carriage return and trailing blanks are dropped. The name loses its leading "0 " and its
  // bracketed mark, is put in capitals and has its double space closed up.
  const TElementSet s = ParseElementSet(kLine1 + "\r", kLine2 + "  ", "0 noaa  19 [+]");
  EXPECT_EQ(s.Name, "NOAA 19");
  EXPECT_EQ(s.CatalogNumber, 33591);
  EXPECT_EQ(s.InternationalDesignator, "09005A");
  EXPECT_EQ(s.EpochYear, 2024);
  // Days of the year count from 1, so 001.5 is noon on 1 January.
  EXPECT_EQ(s.Epoch, TUtcTime::FromCalendar(2024, 1, 1, 12));
  EXPECT_DOUBLE_EQ(s.MeanMotionDot, 1e-6);
  // Packed as 79000-4: a decimal point is implied before the digits and the last sign and digit
  // are the power of ten, 0.79000e-4.
  EXPECT_DOUBLE_EQ(s.BStar, 0.79e-4);
  EXPECT_DOUBLE_EQ(s.InclinationDeg, 99.1);
  EXPECT_DOUBLE_EQ(s.Eccentricity, 0.0014);
  EXPECT_DOUBLE_EQ(s.MeanAnomalyDeg, 260.0);
  EXPECT_DOUBLE_EQ(s.MeanMotion, 14.125);
  EXPECT_EQ(s.RevolutionNumber, 78000);
  EXPECT_EQ(s.ElementNumber, 999);
  // Without a name line the catalogue number names the satellite.
  EXPECT_EQ(ParseElementSet(kLine1, kLine2).Name, "33591");
}

TEST(ElementSet, PackedFieldsAndCenturies) {
  // Negative packed values, a positive exponent, a 1900s epoch, an alpha-5 catalogue number.
  const std::string one = "1 A0005U 58002B   00179.78495062 -.00000023 -12345-3 -28098+1 0  475";
  // Both strings stop at column 68, and the checksum is appended as the 69th when they are parsed.
  const std::string two = "2 A0005  34.2682 348.7242 1859667 331.7664  19.3264 10.8241915741366";
  const TElementSet s = ParseElementSet(one + std::to_string(ElementLineChecksum(one)),
                                        two + std::to_string(ElementLineChecksum(two)));
  // The letter A counts as 10 in the first place: 10 * 10000 + 5 = 100005.
  EXPECT_EQ(s.CatalogNumber, 100005);
  EXPECT_EQ(s.EpochYear, 2000);
  EXPECT_DOUBLE_EQ(s.MeanMotionDot, -0.00000023);
  EXPECT_DOUBLE_EQ(s.MeanMotionDDot, -0.12345e-3);
  // -28098+1 is -0.28098 * 10.
  EXPECT_DOUBLE_EQ(s.BStar, -2.8098);
  const std::string old = "1 00005U 58002B   99179.00000000  .00000023  00000-0  28098-4 0  475";
  const std::string old2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.8241915741366";
  EXPECT_EQ(ParseElementSet(old + std::to_string(ElementLineChecksum(old)),
                            old2 + std::to_string(ElementLineChecksum(old2)))
                .EpochYear,
            1999);
}

// Line kLine1 and kLine2 with columns replaced from `column` (1-based), checksums made good.
std::pair<std::string, std::string> Edited(size_t column1, const std::string& text1, size_t column2 = 0,
                                           const std::string& text2 = {}) {
  std::string one = kLine1, two = kLine2;
  one.replace(column1 - 1, text1.size(), text1);
  if (column2 > 0) two.replace(column2 - 1, text2.size(), text2);
  one[68] = static_cast<char>('0' + ElementLineChecksum(one));
  two[68] = static_cast<char>('0' + ElementLineChecksum(two));
  return {one, two};
}

// Two-digit years 57..99 are the 1900s and 00..56 the 2000s; the boundary years, and a day of
// the year that only a leap year of the right century has.
TEST(ElementSet, TwoDigitEpochYearsPivotAt57) {
  struct TCase {
    const char* Field;  // columns 19-32
    int Year;
    TUtcTime Epoch;
  };
  const TCase cases[] = {
      {"57001.00000000", 1957, TUtcTime::FromCalendar(1957, 1, 1)},
      {"56001.00000000", 2056, TUtcTime::FromCalendar(2056, 1, 1)},
      {"50032.25000000", 2050, TUtcTime::FromCalendar(2050, 2, 1, 6)},
      {"56366.50000000", 2056, TUtcTime::FromCalendar(2056, 12, 31, 12)},  // 2056 is a leap year
      {"99365.00000000", 1999, TUtcTime::FromCalendar(1999, 12, 31)},
      {"00060.00000000", 2000, TUtcTime::FromCalendar(2000, 2, 29)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    const auto [one, two] = Edited(19, c.Field);
    const TElementSet s = ParseElementSet(one, two);
    EXPECT_EQ(s.EpochYear, c.Year);
    EXPECT_EQ(s.Epoch, c.Epoch) << s.Epoch.Text();
  }
  // 1957 was no leap year; read as 2057 (or any other century's 57) it would have had to be.
  const auto [one, two] = Edited(19, "57366.00000000");
  EXPECT_THROW(ParseElementSet(one, two), TElementSetError);
}

// Catalogue numbers past 99999 lead with a letter worth 10..33 that skips I and O, which look
// like digits: A0000 = 100000, H9999 = 179999, J0000 = 180000, ..., Z9999 = 339999.
TEST(ElementSet, Alpha5CatalogueNumbersSkipIAndO) {
  struct TCase {
    const char* Field;
    int Number;
  };
  const TCase cases[] = {
      {"A0000", 100000}, {"A0005", 100005}, {"H9999", 179999}, {"J0000", 180000}, {"N9999", 229999},
      {"P0000", 230000}, {"T1234", 271234}, {"Z9999", 339999}, {"99999", 99999},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    const auto [one, two] = Edited(3, c.Field, 3, c.Field);
    EXPECT_EQ(ParseElementSet(one, two).CatalogNumber, c.Number);
  }
  for (const char* field : {"I0000", "O0000", "a0000", "A000 ", "A-001"}) {
    SCOPED_TRACE(field);
    const auto [one, two] = Edited(3, field, 3, field);
    try {
      ParseElementSet(one, two);
      ADD_FAILURE() << "accepted";
    } catch (const TElementSetError& e) {
      EXPECT_NE(std::string(e.what()).find("line 1, columns 3-7: catalogue number"), std::string::npos)
          << e.what();
    }
  }
}

// Each broken line names the line, and where it can, the columns and the field.
TEST(ElementSet, RefusesBrokenSetsWithTheReason) {
  struct TBroken {
    std::string Line1, Line2, Message;
  };
  // Index 68 is column 69. The line still carries its old digit when it is summed, so this relies
  // on ElementLineChecksum leaving that column out.
  auto with_sum = [](std::string line) {
    line[68] = static_cast<char>('0' + ElementLineChecksum(line));
    return line;
  };
  // Columns count from 1, as in the messages. The new text must be as long as the field it
  // replaces, or it would run into the next one.
  auto edit = [&](std::string line, size_t column, const std::string& text) {
    line.replace(column - 1, text.size(), text);
    return with_sum(line);
  };
  // Where the message starts without a line number, only its later part is compared. The third
  // case leaves the checksum stale and still expects the complaint about the first character, so
  // that check has to come before the sum.
  const TBroken cases[] = {
      {kLine1.substr(0, 68) + "7", kLine2, "line 1: checksum 7 in column 69, the line sums to 8"},
      {kLine1, kLine2.substr(0, 60), "line 2: has 60 columns, not 69"},
      {kLine1, "1" + kLine2.substr(1), "line 2: does not begin with \"2 \""},
      {kLine1, edit(kLine2, 3, "33592"), "line 2 names catalogue number 33592, line 1 33591"},
      {kLine1, edit(kLine2, 9, "181.0000"),
       "line 2, columns 9-16: inclination \"181.0000\" is outside 0 to 180"},
      {kLine1, edit(kLine2, 27, "00x4000"),
       "line 2, columns 27-33: eccentricity \"00x4000\" is not seven digits"},
      {kLine1, edit(kLine2, 53, " 0.00000000"), "mean motion \" 0.00000000\" is not above 0"},
      {kLine1, edit(kLine2, 44, "26O.0000"), "mean anomaly \"26O.0000\" is not a number"},
      {edit(kLine1, 21, "000.50000000"), kLine2,
       "line 1, columns 21-32: epoch day \"000.50000000\" is not a day"},
      {edit(edit(kLine1, 19, "23"), 21, "366.50000000"), kLine2,
       "is not a day of the year"},  // 2023: 365 days
      {edit(kLine1, 54, " 79000x4"), kLine2, "drag term B* \" 79000x4\" is not of the form"},
      {edit(kLine1, 10, std::string("\t")), kLine2, "not printable ASCII"},
  };
  for (const TBroken& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      ParseElementSet(c.Line1, c.Line2);
      ADD_FAILURE() << "accepted";
    } catch (const TElementSetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  // The same day that was refused for 2023 above, so the leap year is tested from both sides.
  EXPECT_NO_THROW(ParseElementSet(edit(kLine1, 21, "366.50000000"), kLine2));  // 2024 has 366 days
  // Hand-edited data may skip the checksum, nothing else.
  EXPECT_NO_THROW(ParseElementSet(kLine1.substr(0, 68) + "7", kLine2, {}, TChecksumRule::Ignore));
}

}  // namespace
}  // namespace pellmark::orbit
