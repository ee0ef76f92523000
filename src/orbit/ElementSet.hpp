#pragma once
// TElementSet: one two-line element set (TLE) as published by the tracking networks, and its
// parser.
//
// A TLE is two lines of exactly 69 columns (trailing blanks and a CR are tolerated), optionally
// preceded by a name line (the three-line form; a leading "0 " as some services write it is
// dropped). The parser checks the line numbers, the checksum in column 69 (the sum of the
// digits of columns 1-68, a minus sign counting 1, modulo 10), that both lines name the same
// catalogue number, and every field's form and range. It never guesses: any fault throws
// TElementSetError saying which line, column and field are wrong.
//
// Units are those of the published format: degrees, revolutions per day, the drag term B* in
// inverse Earth radii. The epoch is UTC.
#include <stdexcept>
#include <string>
#include <string_view>

#include "orbit/UtcTime.hpp"

namespace pellmark::orbit {

class TElementSetError : public std::runtime_error {
 public:
  // line_in_set: 1 or 2 for the element lines, 0 for the name line or the pair as a whole.
  TElementSetError(int line_in_set, const std::string& message)
      : std::runtime_error(message), line_(line_in_set) {}
  int LineInSet() const { return line_; }

 private:
  int line_;
};

struct TElementSet {
  // The name in the form the classifier's class names begin ("NOAA 19", "METEOR 3-5"):
  // upper case, blanks collapsed, trailing status tags such as "[+]" dropped. The catalogue
  // number as text when the set came without a name line.
  std::string Name;
  int CatalogNumber = 0;  // 0..339999 (five digits, or a letter and four digits)
  char Classification = 'U';
  std::string InternationalDesignator;  // e.g. "98030A"; may be empty
  TUtcTime Epoch;
  int EpochYear = 2000;       // four digits: two-digit years 57..99 are 19xx, 00..56 20xx
  double EpochDay = 1.0;      // day of the year, 1.0 = 1 January 00:00
  double MeanMotionDot = 0;   // first derivative of the mean motion / 2, rev/day^2
  double MeanMotionDDot = 0;  // second derivative / 6, rev/day^3
  double BStar = 0;           // 1/Earth radii
  int ElementNumber = 0;
  double InclinationDeg = 0;  // 0..180
  double RaanDeg = 0;         // right ascension of the ascending node, 0..360
  double Eccentricity = 0;    // 0 <= e < 1
  double ArgPerigeeDeg = 0;   // 0..360
  double MeanAnomalyDeg = 0;  // 0..360
  double MeanMotion = 0;      // revolutions per day, > 0
  int RevolutionNumber = 0;
};

enum class TChecksumRule { Check, Ignore };

// Parses one set. name may be empty (two-line form). TChecksumRule::Ignore exists for
// hand-edited test data only; everything else is checked either way.
TElementSet ParseElementSet(std::string_view line1, std::string_view line2, std::string_view name = {},
                            TChecksumRule checksum = TChecksumRule::Check);

// The checksum digit the line's columns 1-68 call for.
int ElementLineChecksum(std::string_view line);

// The name as ParseElementSet stores it (see TElementSet::Name).
std::string NormalisedSatelliteName(std::string_view name);

}  // namespace pellmark::orbit
