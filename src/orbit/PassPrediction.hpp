#pragma once
// Passes of a satellite over a station: the stretches of time in which it stands at or above
// the station's minimum elevation.
//
// The satellite's position at each moment comes from the element set whose epoch is nearest
// to that moment (TSatelliteHistory::Nearest), so a history file carries a prediction across
// many days with fresh elements. The search samples the elevation (sparsely while the
// satellite is far below the horizon), looks at every local maximum, and refines rise and set
// to a few hundredths of a second and the culmination to a second; a pass that only grazes
// the minimum elevation between two samples is still found.
//
// Geostationary and other slow satellites (under 2 revolutions a day) have no passes in this
// sense and get a warning instead. A propagation failure (a decayed orbit) ends the search for
// that satellite with an error; the passes found before it stay.
#include <optional>
#include <string>
#include <vector>

#include "orbit/ElementHistory.hpp"
#include "orbit/LookAngles.hpp"

namespace pellmark::orbit {

struct TPass {
  std::string Satellite;  // as TSatelliteHistory::Name
  int CatalogNumber = 0;
  TUtcTime Rise, Culmination, Set;
  double MaxElevationDeg = 0;
  double RiseAzimuthDeg = 0, SetAzimuthDeg = 0;
  bool Northbound = false;  // direction of travel at culmination
  // Whole minutes from rise to set, rounded up.
  int Minutes = 0;
  // The element set used at culmination and its age there (culmination - epoch, days; negative
  // when the set is younger than the pass).
  TUtcTime ElementEpoch;
  double ElementAgeDays = 0;
};

struct TSatellitePrediction {
  std::string Satellite;
  std::vector<TPass> Passes;  // ascending rise
  std::string Warning;        // elements older than kMaxElementAgeDays, a slow orbit; or ""
  std::string Error;          // the model failed (decayed orbit); or ""
};

// Passes whose rise lies in [from, to).
TSatellitePrediction PredictPasses(const TSatelliteHistory& satellite, const TStation& station, TUtcTime from,
                                   TUtcTime to);

// The pass in progress at the time (rise <= at <= set), if any: Passes holds it or is empty.
TSatellitePrediction PassInProgress(const TSatelliteHistory& satellite, const TStation& station, TUtcTime at);

// The pass as a dated pass-list line, the layout Pellmark reads: "200303010832 S 10 NOAA 14"
// (year and start MMDDhhmm in UTC truncated to the minute, N or S at culmination, whole
// minutes rounded up, the satellite's name).
std::string DatedPassListLine(const TPass& pass);

// The furthest any moment of [from, to] lies from the element set used for it (the nearest):
// that moment, that set's epoch, and the distance in days.
struct TElementAge {
  double Days = 0;
  TUtcTime At, Epoch;
};
TElementAge WorstElementAge(const TSatelliteHistory& satellite, TUtcTime from, TUtcTime to);

// The age warning for elements used from `from` to `to`, or "".
std::string ElementAgeWarning(const TSatelliteHistory& satellite, TUtcTime from, TUtcTime to);

}  // namespace pellmark::orbit
