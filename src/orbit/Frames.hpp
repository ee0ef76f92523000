#pragma once
// From the model's TEME frame to the Earth: Earth-fixed (ECEF) coordinates and geodetic
// latitude, longitude and height on the WGS-84 ellipsoid.
//
// Earth orientation, simplified on purpose: the Earth is turned by the Greenwich mean
// sidereal time of the IAU 1982 model, taken with UT1 = UTC, and polar motion is left out
// (TEME -> pseudo-Earth-fixed = Earth-fixed). UT1 - UTC stays within 0.9 s, which turns the
// Earth by at most 0.4 km at the equator; polar motion moves the pole by some 10 m. Both are
// far below what the model itself guarantees (about a kilometre at the epoch, growing a few
// kilometres a day) and need no Earth-orientation tables, so nothing is downloaded.
//
// Angles are in degrees at this interface (latitude -90..90 north positive, longitude
// -180..180 east positive), lengths in km, velocities in km/s.
#include "orbit/UtcTime.hpp"
#include "orbit/Vector3.hpp"

namespace pellmark::orbit {

// WGS-84 ellipsoid.
inline constexpr double kWgs84RadiusKm = 6378.137;
inline constexpr double kWgs84Flattening = 1.0 / 298.257223563;
// The Earth's rotation rate, rad/s.
inline constexpr double kEarthRotationRadPerSec = 7.292115146706979e-5;

struct TGeodetic {
  double LatitudeDeg = 0;   // geodetic, north positive
  double LongitudeDeg = 0;  // east positive, -180..180
  double HeightKm = 0;      // above the ellipsoid
};

struct TEarthFixed {
  TVector3 Position;  // km
  TVector3 Velocity;  // km/s, relative to the turning Earth
};

// Greenwich mean sidereal angle (IAU 1982) in radians, 0..2pi, at a UTC time taken as UT1.
double GreenwichSiderealAngle(TUtcTime time);

// TEME position and velocity at time -> Earth-fixed.
TEarthFixed TemeToEarthFixed(TVector3 position, TVector3 velocity, TUtcTime time);
TVector3 TemeToEarthFixed(TVector3 position, TUtcTime time);

// Earth-fixed position -> WGS-84 geodetic (iterated to well below a millimetre).
TGeodetic EarthFixedToGeodetic(TVector3 position);
TVector3 GeodeticToEarthFixed(const TGeodetic& geodetic);

// The point below the satellite (height = the satellite's height above the ellipsoid).
TGeodetic SubSatellitePoint(TVector3 teme_position, TUtcTime time);

}  // namespace pellmark::orbit
