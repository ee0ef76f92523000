#pragma once
// Whether, and how, dunmerrow puts a map on a NOAA picture or a Meteor-M LRPT one. It needs:
//   - the satellite: the parameter M:<model> (M:NOAA15, "M:NOAA 19", ...) or --satellite,
//     else the NOAA pass (the Meteor pass, for an I/Q recording) of the tracker's PassList.txt
//     that the recording's start lies in (Pellmark's parameter string names only NOAA 12, 14
//     and 15);
//   - element sets for it: --tle FILE (repeatable), else the tracker's element files from
//     the settings store (orbelin --tle), the set whose epoch is nearest the recording used;
//   - the recording's start: its name begins MMDDhhmm, in the zone and year Pellmark gives
//     it (recording/RecordingIdentity.hpp: UTC or, with "Use local time" on in the settings
//     store, local time; the innermost year folder of its path, else the year of its
//     modification time), or --year;
//   - the coastline data (Debian's gmt-gshhg-low in /usr/share/gmt-gshhg).
// When any of these is missing there is no map, and a note says why; the picture itself is
// never held up by the map.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/MapRequest.hpp"
#include "decoder/ParameterString.hpp"

namespace pellmark::dunmerrow {

struct TMapOptions {
  bool Disabled = false;
  // --project: the picture also laid onto a latitude/longitude grid, as GeoTIFF.
  bool Project = false;
  std::vector<std::string> ElementFiles;  // --tle; empty: the tracker's
  std::optional<int> Year;
  std::optional<char> Resolution;
  std::string DataFolder = "/usr/share/gmt-gshhg";
};

struct TMapSetup {
  maps::TMapData Data;
  decoder::TMapRequest Request;
  std::string Satellite;
};

// The satellite of the NOAA pass in the tracker's PassList.txt that the recording's start lies
// in (from the pass's minute to its end), for a decoder started without M:<model>; "" when
// the start is not known or no such pass is listed.
std::string MatchedPassSatellite(const decoder::TJob& job, const TMapOptions& options);

// The satellite is the model's, else job.PassSatellite. nullptr, with the reason in `notes`,
// when no map can be made.
std::unique_ptr<TMapSetup> PrepareMap(const decoder::TJob& job, const std::string& model,
                                      const TMapOptions& options, std::vector<std::string>& notes);

}  // namespace pellmark::dunmerrow
