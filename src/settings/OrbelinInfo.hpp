#pragma once
// What the tracker Orbelin leaves in the settings store for us, under its own key:
//   "ResultsPath"       its results folder, normally ending in a separator
//   "StationLatitude"   the station, as decimal text with a point: degrees north,
//   "StationLongitude"  degrees east, metres above the WGS-84 ellipsoid and the lowest
//   "StationHeight"     elevation in degrees at which a pass counts
//   "MinElevation"
//   "ElementFileCount"  dword, and "ElementFile1", "ElementFile2", ...: the TLE files as the
//                       user named them (relative ones are taken from the results folder)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/RegistryStore.hpp"

namespace pellmark::settings {

inline constexpr std::string_view kOrbelinKey = "\\Software\\Quenmoor\\Orbelin";
inline constexpr std::string_view kResultsPathName = "ResultsPath";

// Orbelin's "ResultsPath" string (its results folder, normally ending in a separator), or ""
// when the key, the value or a string of that name is missing. Not checked on disk.
std::string GetTrackerResultsPath(const RegistryStore& store);

inline constexpr std::string_view kPassListFileName = "PassList.txt";

// The tracker's pass list, as the controller and the decoder both read it: PassList.txt in the
// folder of Orbelin's results path, else in the folder of Orbelin's registered program; ""
// when neither is stored. A results path without a final separator loses its last segment, by
// design of the tracker's registration: the pass list lives in the folder the path names a
// file of.
std::string TrackerPassListPath(const RegistryStore& store);

struct TTrackerStation {
  double LatitudeDeg = 0;
  double LongitudeDeg = 0;
  double HeightM = 0;
  double MinElevationDeg = 0;
};

// The stored station; nullopt when latitude or longitude is missing or not a number (a missing
// or unreadable height or minimum elevation reads as 0). Ranges are not checked here.
std::optional<TTrackerStation> GetTrackerStation(const RegistryDocument& document);
void SetTrackerStation(RegistryDocument& document, const TTrackerStation& station);

// The stored element files, in order, as written; empty when none are set.
std::vector<std::string> GetTrackerElementFiles(const RegistryDocument& document);
void SetTrackerElementFiles(RegistryDocument& document, const std::vector<std::string>& files);

// The element files as paths to open: relative names are taken from the results folder.
std::vector<std::string> ResolveTrackerElementFiles(const std::vector<std::string>& files,
                                                    const std::string& results_path);

}  // namespace pellmark::settings
