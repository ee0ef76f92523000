#include "orbit/ElementSet.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

namespace pellmark::orbit {

namespace {

constexpr size_t kLineLength = 69;

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Reads one field of a line: columns first..last, 1-based inclusive as the format is written.
class TFieldReader {
 public:
  TFieldReader(std::string_view line, int line_number) : line_(line), number_(line_number) {}

  // Columns 3 to 7 become substr(2, 5). The line's length is not checked here: on a short line
  // substr would throw std::out_of_range or return a cut field, so the line must have come through
  // CheckedLine.
  std::string_view Field(int first, int last) const { return line_.substr(first - 1, last - first + 1); }

  [[noreturn]] void Fail(int first, int last, std::string_view what, std::string_view rule) const {
    std::string message = "line " + std::to_string(number_) + ", columns " + std::to_string(first) + "-" +
                          std::to_string(last) + ": " + std::string(what) + " \"" +
                          std::string(Field(first, last)) + "\" " + std::string(rule);
    throw TElementSetError(number_, message);
  }

  // A decimal number, optionally signed, with or without a point; blanks around it allowed.
  double Decimal(int first, int last, std::string_view what, bool blank_is_zero = false) const {
    std::string_view text = Trim(Field(first, last));
    if (text.empty()) {
      if (blank_is_zero) return 0;
      Fail(first, last, what, "is blank");
    }
    // A copy, because the text is edited before parsing: from_chars takes no leading plus, so
    // "+.00002182" becomes "0.00002182".
    std::string digits(text);
    if (digits[0] == '+') digits.erase(0, 1);
    // from_chars refuses ".5" and "-.5" only in the sign: put a zero before a bare point.
    if (!digits.empty() && digits[0] == '.') digits.insert(0, "0");
    if (digits.size() > 1 && digits[0] == '-' && digits[1] == '.') digits.insert(1, "0");
    // Shuts out forms that from_chars would accept, such as "1e5", "inf" or "nan".
    for (const char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-')
        Fail(first, last, what, "is not a number");
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test catches what the character scan lets through: "1.2.3" parses as 1.2 and stops
    // at the second point.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
      Fail(first, last, what, "is not a number");
    return value;
  }

  int Whole(int first, int last, std::string_view what, bool blank_is_zero = false) const {
    std::string_view text = Trim(Field(first, last));
    if (text.empty()) {
      if (blank_is_zero) return 0;
      Fail(first, last, what, "is blank");
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a minus sign for an int, hence the test for a negative value; "1.5" fails
    // because parsing stops at the point.
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
      Fail(first, last, what, "is not a whole number");
    return value;
  }

  // The packed form " 12345-6" = 0.12345e-6 (the point and the exponent's "e" implied).
  double Packed(int first, int last, std::string_view what) const {
    std::string_view text = Field(first, last);
    std::string_view trimmed = Trim(text);
    // A blank field counts as zero here without a flag, unlike in Decimal and Whole.
    if (trimmed.empty()) return 0;
    double sign = 1;
    if (trimmed.front() == '-' || trimmed.front() == '+') {
      sign = trimmed.front() == '-' ? -1 : 1;
      trimmed.remove_prefix(1);
    }
    // The leading sign is gone by now, so the last sign found belongs to the exponent. Something
    // must stand before it and exactly one character after it: in "11606-4" it sits at 5 and the
    // length is 7.
    const size_t exponent_at = trimmed.find_last_of("+-");
    if (exponent_at == std::string_view::npos || exponent_at == 0 || exponent_at + 2 != trimmed.size())
      Fail(first, last, what, "is not of the form [-]NNNNN-N");
    const std::string_view mantissa = trimmed.substr(0, exponent_at);
    for (const char c : mantissa)
      if (!std::isdigit(static_cast<unsigned char>(c)))
        Fail(first, last, what, "is not of the form [-]NNNNN-N");
    const char exponent_digit = trimmed.back();
    if (!std::isdigit(static_cast<unsigned char>(exponent_digit)))
      Fail(first, last, what, "is not of the form [-]NNNNN-N");
    double value = 0;
    std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), value);
    // Dividing by ten to the number of digits puts the point before the first digit. "-11606-4"
    // gives 11606 / 10^5 = 0.11606, then 10^-4 and the sign make it -0.000011606.
    value /= std::pow(10.0, static_cast<double>(mantissa.size()));
    const int exponent = (exponent_digit - '0') * (trimmed[exponent_at] == '-' ? -1 : 1);
    return sign * value * std::pow(10.0, exponent);
  }

  // Both ends count as inside, so 360.0 is accepted and kept, not turned into 0. The message casts
  // the maximum to int, so it should be a whole number of degrees.
  double Angle(int first, int last, std::string_view what, double maximum) const {
    const double value = Decimal(first, last, what);
    if (value < 0 || value > maximum)
      Fail(first, last, what, "is outside 0 to " + std::to_string(static_cast<int>(maximum)) + " degrees");
    return value;
  }

  int Catalog(int first, int last) const {
    std::string_view text = Field(first, last);
    // The five-column catalogue number may start with a letter (A=10 .. Z=33, I and O unused).
    const char lead = text.empty() ? ' ' : text[0];
    if (std::isupper(static_cast<unsigned char>(lead)) && lead != 'I' && lead != 'O') {
      int value = lead - 'A' + 10;
      if (lead > 'I') --value;
      if (lead > 'O') --value;
      // Four digits exactly: from_chars alone would take "A-001" for 10 * 10000 - 1.
      const std::string_view rest = text.substr(1);
      int tail = 0;
      for (const char c : rest)
        if (!std::isdigit(static_cast<unsigned char>(c)))
          Fail(first, last, "catalogue number", "is not a catalogue number");
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), tail);
      if (error != std::errc() || end != rest.data() + rest.size() || rest.size() != 4)
        Fail(first, last, "catalogue number", "is not a catalogue number");
      return value * 10000 + tail;
    }
    return Whole(first, last, "catalogue number");
  }

 private:
  std::string_view line_;
  int number_;
};

// Returns the trimmed line, still a view of the caller's text. The size tests come before the
// characters they protect are read. Because trailing blanks go first, a line with a blank column
// 69 fails the length test even under TChecksumRule::Ignore.
std::string_view CheckedLine(std::string_view line, int number, TChecksumRule checksum) {
  line = TrimRight(line);
  const std::string label = "line " + std::to_string(number) + ": ";
  if (line.size() < 2 || line[0] != static_cast<char>('0' + number) || line[1] != ' ')
    throw TElementSetError(number, label + "does not begin with \"" + std::to_string(number) + " \"");
  if (line.size() != kLineLength)
    throw TElementSetError(number, label + "has " + std::to_string(line.size()) + " columns, not 69");
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
      throw TElementSetError(number, label + "holds a character that is not printable ASCII");
  if (checksum == TChecksumRule::Check) {
    const char digit = line[68];
    if (digit < '0' || digit > '9')
      throw TElementSetError(number, label + "the checksum in column 69 is not a digit");
    if (digit - '0' != ElementLineChecksum(line))
      throw TElementSetError(number, label + "checksum " + std::string(1, digit) +
                                         " in column 69, the line sums to " +
                                         std::to_string(ElementLineChecksum(line)));
  }
  return line;
}

}  // namespace

// Stops after 68 characters, so the checksum digit never counts toward itself; a shorter line is
// summed as far as it goes. Letters, points and plus signs add nothing: "1-2 A9" gives 1 + 1 + 2 +
// 9 = 13, so 3.
int ElementLineChecksum(std::string_view line) {
  int sum = 0;
  for (size_t i = 0; i < line.size() && i < kLineLength - 1; ++i) {
    if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
    if (line[i] == '-') sum += 1;
  }
  return sum % 10;
}

// Strips blanks, then a leading "0 ", then tags one at a time from the end, so "0 Noaa 15 [B] [+]"
// becomes "NOAA 15". A name made only of tags comes out empty.
std::string NormalisedSatelliteName(std::string_view name) {
  name = Trim(name);
  if (name.size() > 2 && name[0] == '0' && name[1] == ' ') name = Trim(name.substr(2));
  // Status tags that catalogues append, "NOAA 15 [B]" or "NOAA 15 [+]".
  while (!name.empty() && name.back() == ']') {
    const size_t open = name.rfind('[');
    // A "]" without any "[" stays in the name; without this break the loop would never end.
    if (open == std::string_view::npos) break;
    name = Trim(name.substr(0, open));
  }
  std::string result;
  for (const char c : name) {
    const bool blank = c == ' ' || c == '\t';
    if (blank) {
      if (!result.empty() && result.back() != ' ') result += ' ';
    } else {
      result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

TElementSet ParseElementSet(std::string_view line1, std::string_view line2, std::string_view name,
                            TChecksumRule checksum) {
  line1 = CheckedLine(line1, 1, checksum);
  line2 = CheckedLine(line2, 2, checksum);
  const TFieldReader one(line1, 1), two(line2, 2);
  TElementSet set;

  set.CatalogNumber = one.Catalog(3, 7);
  if (two.Catalog(3, 7) != set.CatalogNumber)
    throw TElementSetError(2, "line 2 names catalogue number " + std::string(two.Field(3, 7)) + ", line 1 " +
                                  std::string(one.Field(3, 7)));
  set.Classification = line1[7] == ' ' ? 'U' : line1[7];
  set.InternationalDesignator = std::string(Trim(one.Field(10, 17)));

  const int year2 = one.Whole(19, 20, "epoch year");
  set.EpochYear = year2 < 57 ? 2000 + year2 : 1900 + year2;
  set.EpochDay = one.Decimal(21, 32, "epoch day");
  if (set.EpochDay < 1.0 || set.EpochDay >= (IsLeapYear(set.EpochYear) ? 367.0 : 366.0))
    one.Fail(21, 32, "epoch day", "is not a day of the year");
  set.Epoch = TUtcTime::FromCalendar(set.EpochYear, 1, 1).PlusDays(set.EpochDay - 1.0);

  set.MeanMotionDot = one.Decimal(34, 43, "first derivative of the mean motion");
  set.MeanMotionDDot = one.Packed(45, 52, "second derivative of the mean motion");
  set.BStar = one.Packed(54, 61, "drag term B*");
  set.ElementNumber = one.Whole(65, 68, "element set number", true);

  set.InclinationDeg = two.Angle(9, 16, "inclination", 180.0);
  set.RaanDeg = two.Angle(18, 25, "right ascension of the node", 360.0);
  const std::string_view eccentricity = two.Field(27, 33);
  for (const char c : eccentricity)
    if (!std::isdigit(static_cast<unsigned char>(c))) two.Fail(27, 33, "eccentricity", "is not seven digits");
  set.Eccentricity = two.Decimal(27, 33, "eccentricity") * 1e-7;
  set.ArgPerigeeDeg = two.Angle(35, 42, "argument of perigee", 360.0);
  set.MeanAnomalyDeg = two.Angle(44, 51, "mean anomaly", 360.0);
  set.MeanMotion = two.Decimal(53, 63, "mean motion");
  if (set.MeanMotion <= 0) two.Fail(53, 63, "mean motion", "is not above 0 revolutions a day");
  set.RevolutionNumber = two.Whole(64, 68, "revolution number", true);

  set.Name = NormalisedSatelliteName(name);
  if (set.Name.empty()) set.Name = std::to_string(set.CatalogNumber);
  return set;
}

}  // namespace pellmark::orbit
