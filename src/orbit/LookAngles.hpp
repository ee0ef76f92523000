#pragma once
// Where a satellite appears from a station on the ground.
//
// TStation is a place on the WGS-84 ellipsoid with the lowest elevation at which a pass
// counts. Azimuth is measured from true north through east, 0..360 degrees; elevation from the
// local horizontal plane (normal to the ellipsoid), -90..90; range in km; range rate in km/s,
// positive while the satellite moves away. Refraction is not modelled.
#include <string>

#include "orbit/Frames.hpp"
#include "orbit/Sgp4.hpp"

namespace pellmark::orbit {

struct TStation {
  double LatitudeDeg = 0;      // -90..90, north positive
  double LongitudeDeg = 0;     // -180..180, east positive
  double HeightM = 0;          // above the ellipsoid, -500..9000
  double MinElevationDeg = 0;  // 0..90: a pass is the time above this elevation
};

// "" when every field lies in its range, otherwise a message naming the first field that does
// not (for example "latitude 91 is outside -90 to 90 degrees").
std::string StationProblem(const TStation& station);

struct TLookAngles {
  double AzimuthDeg = 0;
  double ElevationDeg = 0;
  double RangeKm = 0;
  double RangeRateKmPerSec = 0;
};

// From the satellite's TEME state at time.
TLookAngles LookAnglesFrom(const TStation& station, const TStateVector& teme, TUtcTime time);

// The station's Earth-fixed position, for callers that look from the same place many times.
struct TStationFrame {
  explicit TStationFrame(const TStation& station);
  TLookAngles Look(const TEarthFixed& satellite) const;

  TVector3 Position;         // km, Earth-fixed
  TVector3 East, North, Up;  // unit vectors of the local horizon
};

}  // namespace pellmark::orbit
