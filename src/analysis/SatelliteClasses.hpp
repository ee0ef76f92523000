#pragma once
// The kind of satellite transmission, used everywhere from the analyser to the decoder
// parameter table (indexed by code × 2 + direction). The display names double as the
// prefixes by which satellite names in the pass list are recognised, compared in upper case;
// "Okean" is a prefix of "Okean-O", while "Meteor" is not a prefix of "Meteosat".
// scUnknown means both "not recognised" and "not set yet". The codes and names are the table
// of classes and satellites' (recording/Satellites.hpp); the analyser's layer speaks of them
// under these names.
#include <array>
#include <cstdint>
#include <string_view>

#include "recording/Satellites.hpp"

namespace pellmark::analysis {

using recording::kSatelliteClassCount;
using recording::scMeteor;
using recording::scMeteosat;
using recording::scNOAA;
using recording::scOkean;
using recording::scOkeanO;
using recording::scResurs;
using recording::scSich;
using recording::scUnknown;
using recording::scWEFAX;
using recording::TSatelliteClass;

namespace detail {
constexpr std::array<std::string_view, kSatelliteClassCount> ClassNames() {
  std::array<std::string_view, kSatelliteClassCount> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = recording::kClasses[i].Name;
  return names;
}
}  // namespace detail

inline constexpr std::array<std::string_view, kSatelliteClassCount> SatelliteClassNames =
    detail::ClassNames();

// The display name of a code; codes outside 0..8 (never produced by the program) read "Unknown".
std::string_view SatelliteClassName(TSatelliteClass code);

}  // namespace pellmark::analysis
