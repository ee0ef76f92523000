#pragma once
// The kind of satellite transmission, used everywhere from the analyser to the decoder
// parameter table (indexed by code × 2 + direction). The display names double as the
// prefixes by which satellite names in the pass list are recognised, compared in upper case;
// "Okean" is a prefix of "Okean-O", while "Meteor" is not a prefix of "Meteosat".
// scUnknown means both "not recognised" and "not set yet".
#include <array>
#include <cstdint>
#include <string_view>

namespace pellmark::analysis {

enum TSatelliteClass : uint8_t {
  scUnknown = 0,
  scMeteor = 1,
  scResurs = 2,
  scNOAA = 3,
  scOkean = 4,
  scSich = 5,
  scOkeanO = 6,
  scMeteosat = 7,
  scWEFAX = 8,
};

inline constexpr int kSatelliteClassCount = 9;

inline constexpr std::array<std::string_view, kSatelliteClassCount> SatelliteClassNames = {
    "Unknown", "Meteor", "Resurs", "NOAA", "Okean", "Sich", "Okean-O", "Meteosat", "WEFAX"};

// The display name of a code; codes outside 0..8 (never produced by the program) read "Unknown".
std::string_view SatelliteClassName(TSatelliteClass code);

}  // namespace pellmark::analysis
