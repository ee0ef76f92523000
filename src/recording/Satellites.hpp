#pragma once
// What the program knows of each kind of transmission and of each satellite, held once: every
// layer from the pass-list reader to the decoder and the synthesiser reads its facts here.
//
// A class row gives the display name (also the prefix by which a pass-list satellite name is
// recognised, compared in upper case), the image the decoder writes from a WAV recording of
// the class, and the class's default decoder parameter entries. A satellite row gives the
// name pass lists and element sets give it, the model suffix the batch run appends to the
// decoder's parameters (third-party decoders read it, so it names only the satellites they
// know), and the published calibration set its infrared channels take.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::recording {

// Codes are stored (the parameter table is indexed by code × 2 + direction): never renumber.
// scUnknown means both "not recognised" and "not set yet".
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

struct TClassFacts {
  TSatelliteClass Code;
  std::string_view Name;
  std::string_view ImageExtension;  // of the decoder's image from a WAV recording
  // Whether the default parameter table holds entries for the class at all (a missing entry
  // and an empty one differ: the dialog stores only the entries it was given).
  bool HasDefaultParameters;
  std::string_view Southbound, Northbound;
  // Whether satellites go by the class's name (WEFAX is a transmission many send, and
  // Unknown no name at all): their element sets are the ones passes are predicted from.
  bool NamesSatellites;
  // A recording of the class also takes the passes of satellites whose names begin so: the
  // analyser names a double-speed recording without its tone Sich, and it may be Okean's.
  std::string_view AlsoTakes = {};
};

// Indexed by code. "Okean" is a prefix of "Okean-O", while "Meteor" is not one of "Meteosat".
inline constexpr std::array<TClassFacts, kSatelliteClassCount> kClasses = {{
    {scUnknown, "Unknown", ".jpg", true, "", "", false},
    {scMeteor, "Meteor", ".jpg", true, "S C1 H G1.4 B F11035", "N C1 H G1.4 B F11035", true},
    {scResurs, "Resurs", ".jpg", true, "S C1 H G1.4 F11038", "N C1 G1.4 F11038", true},
    {scNOAA, "NOAA", ".png", true, "S C1 H G1.5 F11022 2HLS", "N C1 H G1.5 F11022 2HLS", true},
    {scOkean, "Okean", ".jpg", true, "S C1 G2.2 F11026", "N C1 G2.2 F11026", true},
    {scSich, "Sich", ".jpg", true, "S C1 G1.5 F11026", "N C1 G1.5 F11026", true, "Okean"},
    {scOkeanO, "Okean-O", ".jpg", true, "S C1 G1.5 F11017", "N C1 G1.5 F11017", true},
    {scMeteosat, "Meteosat", ".jpg", false, "", "", true},
    {scWEFAX, "WEFAX", ".jpg", false, "", "", false},
}};

// The row of a code; codes outside 0..8 (never produced by the program) read as scUnknown's.
constexpr const TClassFacts& ClassFacts(TSatelliteClass code) {
  const auto index = static_cast<size_t>(code);
  return index < kClasses.size() ? kClasses[index] : kClasses[scUnknown];
}

// The class of a pass-list satellite name: the last class whose name, in upper case, begins
// the name in upper case (so OKEAN-O 1 is Okean-O rather than Okean); scUnknown for none.
TSatelliteClass ClassOfSatellite(std::string_view satellite);

// Whether the satellite's name begins with the name of a class that names satellites
// (compared in upper case): a weather satellite whose passes the program predicts.
bool IsWeatherSatellite(std::string_view satellite);

// Which passes may be the pass of a recording the analyser named class_name: those whose
// satellite's name begins with the class name, or with a name the class also takes (a Sich
// recording takes Okean and Okean-O passes; an Okean one never a Sich pass). Names are
// compared in upper case (ASCII letters). Built once for a recording, asked for every pass.
class TPassFilter {
 public:
  explicit TPassFilter(std::string_view class_name);
  bool Takes(std::string_view satellite) const;

 private:
  std::string class_;  // upper case
  std::string also_;   // upper case; empty: none
};

// The default decoder parameter entries by code × 2 + direction (0 south, 1 north), as comma
// text in which every entry is quoted and entries are separated by a comma and a blank.
std::string DefaultParameterText();

// The radiometer whose lines a satellite's pictures carry, which fixes their scan geometry
// (maps/ScanGeometry.hpp): the AVHRR's in NOAA APT, the MSU-MR's in Meteor-M LRPT.
enum class TImager : uint8_t { Avhrr, MsuMr };

struct TSatelliteFacts {
  std::string_view Name;            // "NOAA 18", as pass lists and element sets have it
  std::string_view ModelSuffix;     // " M:NOAA15"; empty: the parameter string names none
  std::string_view CalibrationSet;  // empty: no published set of its own
  TImager Imager = TImager::Avhrr;
};

// The model suffixes are tested in this order, a later hit replacing an earlier one. The
// Meteor-M satellites are the two sending LRPT in 2026, named as their element sets name them.
inline constexpr std::array<TSatelliteFacts, 8> kSatellites = {{
    {"NOAA 12", " M:NOAA12", ""},
    {"NOAA 14", " M:NOAA14", ""},
    {"NOAA 15", " M:NOAA15", "NOAA 15"},
    {"NOAA 17", "", "NOAA 17"},
    {"NOAA 18", "", "NOAA 18"},
    {"NOAA 19", "", "NOAA 19"},
    {"METEOR-M2 3", "", "", TImager::MsuMr},
    {"METEOR-M2 4", "", "", TImager::MsuMr},
}};

// The set for a satellite without one of its own, or not known: the last of the series to
// send APT.
inline constexpr std::string_view kDefaultCalibrationSet = "NOAA 19";

// A satellite by a name such as "NOAA 19", "NOAA19", "noaa-19" or "N19", "METEOR-M2 3",
// "Meteor-M N2-3" or "meteor-m2-3"; nullptr for one the table does not hold.
const TSatelliteFacts* FindSatellite(std::string_view name);

// The suffix of every satellite whose name the pass's satellite name contains anywhere, the
// last such in table order; empty for none.
std::string_view ModelSuffix(std::string_view pass_satellite);

}  // namespace pellmark::recording
