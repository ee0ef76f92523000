/*
 * Checks a station's fields and works out where a satellite stands in its sky. TStationFrame
 * computes the station's position and three horizon axes once; Look then projects the vector from
 * station to satellite onto those axes, so one frame serves many moments. LookAnglesFrom builds a
 * new frame at each call.
 */
#include "orbit/LookAngles.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace pellmark::orbit {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::string StationProblem(const TStation& s) {
  // The negated tests also catch NaN.
  if (!(s.LatitudeDeg >= -90 && s.LatitudeDeg <= 90))
    return "latitude " + Number(s.LatitudeDeg) + " is outside -90 to 90 degrees";
  if (!(s.LongitudeDeg >= -180 && s.LongitudeDeg <= 180))
    return "longitude " + Number(s.LongitudeDeg) + " is outside -180 to 180 degrees";
  if (!(s.HeightM >= -500 && s.HeightM <= 9000))
    return "height " + Number(s.HeightM) + " m is outside -500 to 9000 m";
  if (!(s.MinElevationDeg >= 0 && s.MinElevationDeg < 90))
    return "minimum elevation " + Number(s.MinElevationDeg) + " is outside 0 to 90 degrees";
  return "";
}

TStationFrame::TStationFrame(const TStation& station) {
  Position = GeodeticToEarthFixed({station.LatitudeDeg, station.LongitudeDeg, station.HeightM / 1000.0});
  const double lat = station.LatitudeDeg * kDeg, lon = station.LongitudeDeg * kDeg;
  East = {-std::sin(lon), std::cos(lon), 0.0};
  North = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
  Up = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

TLookAngles TStationFrame::Look(const TEarthFixed& satellite) const {
  const TVector3 rho = satellite.Position - Position;
  const double e = Dot(rho, East), n = Dot(rho, North), u = Dot(rho, Up);
  TLookAngles look;
  look.RangeKm = Norm(rho);
  // Rounding can push the ratio just past 1 for a satellite overhead, where asin would return NaN.
  look.ElevationDeg = std::asin(std::fmax(-1.0, std::fmin(1.0, u / look.RangeKm))) / kDeg;
  double azimuth = std::atan2(e, n) / kDeg;
  // atan2 gives -180 to 180: due west, with e = -1 and n = 0, comes out as -90 and becomes 270.
  if (azimuth < 0) azimuth += 360.0;
  look.AzimuthDeg = azimuth;
  // The station is at rest in the Earth-fixed frame, so the satellite's velocity along the line of
  // sight is the whole rate.
  look.RangeRateKmPerSec = Dot(rho, satellite.Velocity) / look.RangeKm;
  return look;
}

TLookAngles LookAnglesFrom(const TStation& station, const TStateVector& teme, TUtcTime time) {
  return TStationFrame(station).Look(TemeToEarthFixed(teme.Position, teme.Velocity, time));
}

}  // namespace pellmark::orbit
