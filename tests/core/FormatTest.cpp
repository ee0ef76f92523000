#include <gtest/gtest.h>
#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/Format.hpp"
#include "support/Locales.hpp"
#include "support/ScopedEnv.hpp"

namespace pellmark::core {
namespace {

using test::kDecimalComma;
using test::LocaleInstalled;

// Puts the locale variables back as the test found them.
class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) env_.Unset(name);
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
  static void UseDecimalComma() {
    if (!LocaleInstalled(kDecimalComma)) {
      GTEST_SKIP() << kDecimalComma << " is not installed; generate it with: localedef -i de_DE -f UTF-8 "
                   << kDecimalComma;
    }
    setenv("LC_ALL", kDecimalComma, 1);
  }

  static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  test::ScopedEnv env_;
};

struct FormatCase {
  const char* name;
  const char* format;
  std::vector<FormatArg> args;
  const char* point;  // expected with '.' as separator
  const char* comma;  // expected with ','
};

const std::vector<FormatCase>& Cases() {
  using L = long double;
  static const std::vector<FormatCase> cases = {
      {"Plain", "no conversions", {}, "no conversions", "no conversions"},
      {"Empty", "", {}, "", ""},
      {"Integer", "%d", {int64_t{-42}}, "-42", "-42"},
      {"IntegerNoGrouping", "%d bytes", {int64_t{1323000}}, "1323000 bytes", "1323000 bytes"},
      {"IntegerMinimum",
       "%d",
       {std::numeric_limits<int64_t>::min()},
       "-9223372036854775808",
       "-9223372036854775808"},
      {"UnsignedMaximum",
       "%d",
       {std::numeric_limits<uint64_t>::max()},
       "18446744073709551615",
       "18446744073709551615"},
      {"String", "[%s]", {std::string_view("a b")}, "[a b]", "[a b]"},
      {"StringIsNotLocalised", "%s", {std::string_view("1.5")}, "1.5", "1.5"},
      {"FixedTwoDecimals", "%f", {L(3.14159)}, "3.14", "3,14"},
      {"FixedPadsDecimals", "%f", {L(1e6)}, "1000000.00", "1000000,00"},
      {"FixedTieToEven", "%f", {L(0.125)}, "0.12", "0,12"},
      {"FixedTieUp", "%f", {L(0.375)}, "0.38", "0,38"},
      {"FixedFromBinaryValue", "%f", {L(2.675)}, "2.67", "2,67"},
      {"FixedNegativeZero", "%f", {L(-0.004)}, "-0.00", "-0,00"},
      {"OneDecimal",
       "%.1f seconds and counting",
       {L(299.95)},
       "299.9 seconds and counting",
       "299,9 seconds and counting"},
      {"OneDecimalCarries", "%.1f", {L(9.96)}, "10.0", "10,0"},
      {"OneDecimalTieToEven", "%.1f", {L(0.25)}, "0.2", "0,2"},
      {"ThreeDecimals", "%.3f", {L(0.0955)}, "0.096", "0,096"},
      {"FloatArgument", "%.3f", {L(0.1f)}, "0.100", "0,100"},
      {"ZeroPaddedEight", "%.8u", {uint64_t{6151234}}, "06151234", "06151234"},
      {"ZeroPaddedEightSignedArgument", "%.8u", {int64_t{6151234}}, "06151234", "06151234"},
      {"ZeroPaddedEightTooWide", "%.8u", {uint64_t{123456789}}, "123456789", "123456789"},
      {"ZeroPaddedTwo", "%.2d", {int64_t{5}}, "05", "05"},
      {"ZeroPaddedTwoZero", "%.2d", {int64_t{0}}, "00", "00"},
      {"ZeroPaddedTwoNegative", "%.2d", {int64_t{-5}}, "-05", "-05"},
      {"ZeroPaddedTwoTooWide", "%.2d", {int64_t{123}}, "123", "123"},
      {"TimeKey",
       "%.2d%.2d%.2d%.2d",
       {int64_t{6}, int64_t{15}, int64_t{12}, int64_t{33}},
       "06151233",
       "06151233"},
      {"RightAlignedNine", "%9d", {int64_t{1323000}}, "  1323000", "  1323000"},
      {"RightAlignedNineNegative", "%9d", {int64_t{-5}}, "       -5", "       -5"},
      {"RightAlignedNineTooWide", "%9d", {int64_t{2147483647}}, "2147483647", "2147483647"},
      {"Percent", "100%%", {}, "100%", "100%"},
      {"PercentAfterReal",
       "  ACF:  minimum %.1f%%,  mean %.1f%% of peak signal",
       {L(12.34), L(56.78)},
       "  ACF:  minimum 12.3%,  mean 56.8% of peak signal",
       "  ACF:  minimum 12,3%,  mean 56,8% of peak signal"},
      {"PassLine",
       "%s %s %d %s",
       {std::string_view("06151230"), std::string_view("S"), int64_t{15}, std::string_view("NOAA 14")},
       "06151230 S 15 NOAA 14",
       "06151230 S 15 NOAA 14"},
      {"ToneLine",
       "  %d Hz tone: averge: %.3f (req: %.3f),  peak: %.3f (req: %.3f)",
       {int64_t{256}, L(0.1234), L(0.095), L(0.0805), L(0.08)},
       "  256 Hz tone: averge: 0.123 (req: 0.095),  peak: 0.081 (req: 0.080)",
       "  256 Hz tone: averge: 0,123 (req: 0,095),  peak: 0,081 (req: 0,080)"},
  };
  return cases;
}

TEST_F(FormatTest, FormatWithDecimalPoint) {
  setenv("LC_ALL", "C", 1);
  for (const FormatCase& c : Cases()) EXPECT_EQ(FormatVector(c.format, c.args), c.point) << c.name;
}

TEST_F(FormatTest, FormatWithDecimalComma) {
  UseDecimalComma();
  if (IsSkipped()) return;
  for (const FormatCase& c : Cases()) EXPECT_EQ(FormatVector(c.format, c.args), c.comma) << c.name;
}

TEST_F(FormatTest, ArgumentsKeepTheirKindThroughTheTemplate) {
  setenv("LC_ALL", "C", 1);
  const std::string text = "x";
  EXPECT_EQ(Format("%d %d %d %d %s %s %f %.1f", 7, -7L, size_t{7}, true, "lit", text, 1.5, 2.25f),
            "7 -7 7 1 lit x 1.50 2.2");
  EXPECT_EQ(Format("%.8u", 42u), "00000042");
}

TEST_F(FormatTest, SeparatorFollowsTheEnvironment) {
  if (!LocaleInstalled(kDecimalComma)) GTEST_SKIP() << kDecimalComma << " is not installed";
  struct Case {
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
    char separator;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, '.'},
      {kDecimalComma, nullptr, nullptr, ','},
      {nullptr, kDecimalComma, nullptr, ','},
      {nullptr, nullptr, kDecimalComma, ','},
      {"C", kDecimalComma, nullptr, '.'},  // LC_ALL overrides LC_NUMERIC
      {nullptr, "C", kDecimalComma, '.'},  // LC_NUMERIC overrides LANG
      {"xx_NOWHERE.UTF-8", nullptr, nullptr, '.'},
      {kDecimalComma, nullptr, nullptr, ','},  // after a change back, not a stale answer
  };
  for (const Case& c : cases) {
    const char* values[] = {c.lcAll, c.lcNumeric, c.lang};
    for (size_t i = 0; i < 3; ++i) {
      if (values[i]) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
    EXPECT_EQ(DecimalSeparator(), c.separator)
        << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcNumeric ? c.lcNumeric : "-") << " / "
        << (c.lang ? c.lang : "-");
  }
}

TEST_F(FormatTest, ProgramLocaleDoesNotChangeTheSeparator) {
  if (!LocaleInstalled(kDecimalComma)) GTEST_SKIP() << kDecimalComma << " is not installed";
  // A GUI toolkit adopts the user's locale for the whole program; the separator must still be
  // written exactly once, and the environment's, not the program's.
  ASSERT_NE(setlocale(LC_NUMERIC, kDecimalComma), nullptr);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Format("%f", 3.14159), "3.14");
  setenv("LC_ALL", kDecimalComma, 1);
  EXPECT_EQ(Format("%f", 3.14159), "3,14");
}

struct ErrorCase {
  const char* name;
  const char* format;
  std::vector<FormatArg> args;
  const char* message;  // part of the message after the format
};

TEST_F(FormatTest, RefusesWhatItCannotWrite) {
  setenv("LC_ALL", "C", 1);
  using L = long double;
  const ErrorCase cases[] = {
      {"RealForInteger", "%d", {L(1.5)}, "argument 1 for \"%d\" is a real number"},
      {"StringForInteger", "n=%d", {std::string_view("5")}, "argument 1 for \"%d\" is a string"},
      {"IntegerForReal", "%d %f", {int64_t{1}, int64_t{2}}, "argument 2 for \"%f\" is an integer"},
      {"IntegerForString", "%s", {int64_t{3}}, "argument 1 for \"%s\" is an integer"},
      {"RealForUnsigned", "%.8u", {L(1)}, "argument 1 for \"%.8u\" is a real number"},
      {"NegativeUnsigned", "%.8u", {int64_t{-1}}, "is negative (-1)"},
      {"MissingArgument", "%d and %s", {int64_t{1}}, "no argument for \"%s\" (argument 2)"},
      {"ArgumentLeftOver", "%d", {int64_t{1}, int64_t{2}}, "more arguments (2) than conversions (1)"},
      {"UnknownLetter", "%x", {int64_t{1}}, "unsupported conversion \"%x\""},
      {"UnlistedWidth", "%5d", {int64_t{1}}, "unsupported conversion \"%5d\""},
      {"UnlistedPrecision", "%.2f", {L(1)}, "unsupported conversion \"%.2f\""},
      {"Flag", "%-9d", {int64_t{1}}, "unsupported conversion \"%-\""},
      {"LengthModifier", "%ld", {int64_t{1}}, "unsupported conversion \"%l\""},
      {"PercentAtEnd", "100%", {}, "incomplete conversion at the end"},
      {"PrecisionAtEnd", "%.1", {L(1)}, "incomplete conversion at the end"},
  };
  for (const ErrorCase& c : cases) {
    try {
      FormatVector(c.format, c.args);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const std::invalid_argument& e) {
      const std::string expected = std::string("Format \"") + c.format + "\": ";
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace pellmark::core
