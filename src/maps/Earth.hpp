#pragma once
// The WGS-84 ellipsoid and Earth-fixed vectors in kilometres: x to 0° N 0° E, z to the north
// pole. Latitudes are geodetic, in degrees, longitudes east.
#include "maps/Gshhg.hpp"

namespace pellmark::maps {

inline constexpr double kEquatorKm = 6378.137;
inline constexpr double kFlattening = 1.0 / 298.257223563;
inline constexpr double kPoleKm = kEquatorKm * (1.0 - kFlattening);
// The mean radius, for distances along the surface.
inline constexpr double kMeanRadiusKm = 6371.0088;

struct TVec3 {
  double X = 0, Y = 0, Z = 0;
  TVec3 operator+(const TVec3& o) const { return {X + o.X, Y + o.Y, Z + o.Z}; }
  TVec3 operator-(const TVec3& o) const { return {X - o.X, Y - o.Y, Z - o.Z}; }
  TVec3 operator*(double s) const { return {X * s, Y * s, Z * s}; }
};

double Dot(const TVec3& a, const TVec3& b);
TVec3 Cross(const TVec3& a, const TVec3& b);
double Norm(const TVec3& a);
// a / |a|; a must not be zero.
TVec3 Unit(const TVec3& a);

// A point at height km above the ellipsoid.
TVec3 EarthFixed(double lat_deg, double lon_deg, double height_km = 0);

struct TGeodetic {
  double Lat = 0;  // degrees
  double Lon = 0;  // degrees, -180 .. 180
  double HeightKm = 0;
};
TGeodetic Geodetic(const TVec3& p);

// The outward normal of the ellipsoid at a latitude and longitude.
TVec3 Up(double lat_deg, double lon_deg);

// Great-circle distance on the mean sphere.
double SurfaceKm(double lat1, double lon1, double lat2, double lon2);

// Where the ray from `from` along `direction` first meets the ellipsoid; nothing when it
// misses it.
bool HitEarth(const TVec3& from, const TVec3& direction, TVec3& hit);

}  // namespace pellmark::maps
