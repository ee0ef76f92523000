#pragma once
// What the decoder needs to put a map on a NOAA picture: the map data, the satellite's
// Earth-fixed position as a function of time, and the recording's start as far as it is
// known. The start in the name is only the minute, so the picture is placed along the track
// by matching it against the land mask (MapPlacement.hpp); if that match is not to be
// trusted, the fallback start (the file's modification time minus its duration) is used.
#include <optional>
#include <string>

#include "maps/MapData.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::decoder {

struct TMapRequest {
  const maps::TMapData* Data = nullptr;
  maps::TPositionAt Position;
  double NominalStart = 0;  // Unix seconds
  std::optional<double> FallbackStart;
  // The recording file's modification time: without FallbackStart, the fallback is this
  // minus the recording's duration.
  std::optional<double> Modified;
  // Never replace map files that are there (the job's rule for its images).
  bool KeepExisting = false;
  // Set to skip the search and take NominalStart as the recording's exact start.
  bool StartIsExact = false;
  // Also write the picture laid onto a latitude/longitude grid (ProjectedImages.hpp).
  bool Project = false;
  // The satellite and the epoch of the element set the position comes from (Unix seconds),
  // for the projected files' metadata.
  std::string Satellite;
  std::optional<double> ElementEpoch;
};

}  // namespace pellmark::decoder
