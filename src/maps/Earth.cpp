/*
 * Converts between geodetic coordinates and Earth-fixed vectors, measures distances over the
 * surface and intersects rays with the ellipsoid. Angles enter and leave in degrees and are
 * radians only inside. The functions keep no state and share only constants, so they can be called
 * in any order.
 */
#include "maps/Earth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pellmark::maps {

namespace {
constexpr double kRad = std::numbers::pi / 180.0;
// The first eccentricity squared, 1 - (kPoleKm / kEquatorKm)², about 0.00669.
constexpr double kE2 = kFlattening * (2.0 - kFlattening);
}  // namespace

double Dot(const TVec3& a, const TVec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
TVec3 Cross(const TVec3& a, const TVec3& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Norm(const TVec3& a) { return std::sqrt(Dot(a, a)); }
TVec3 Unit(const TVec3& a) { return a * (1.0 / Norm(a)); }

TVec3 EarthFixed(double lat_deg, double lon_deg, double height_km) {
  const double lat = lat_deg * kRad, lon = lon_deg * kRad;
  // The distance along the normal from the surface to the polar axis: kEquatorKm on the equator,
  // and at 90° the value that makes Z come out as kPoleKm.
  const double n = kEquatorKm / std::sqrt(1.0 - kE2 * std::sin(lat) * std::sin(lat));
  return {(n + height_km) * std::cos(lat) * std::cos(lon), (n + height_km) * std::cos(lat) * std::sin(lon),
          (n * (1.0 - kE2) + height_km) * std::sin(lat)};
}

TGeodetic Geodetic(const TVec3& p) {
  const double r = std::hypot(p.X, p.Y);
  const double lon = std::atan2(p.Y, p.X);
  // Fixed-point iteration on the latitude: a few steps reach well under a millimetre for
  // anything from the ground to a satellite's height.
  double lat = std::atan2(p.Z, r * (1.0 - kE2));
  double n = kEquatorKm, height = 0;
  for (int i = 0; i < 6; ++i) {
    const double s = std::sin(lat);
    n = kEquatorKm / std::sqrt(1.0 - kE2 * s * s);
    height = r / std::cos(lat) - n;
    lat = std::atan2(p.Z, r * (1.0 - kE2 * n / (n + height)));
  }
  // Near the axis r / cos(lat) divides two vanishing numbers, so the height is taken along the
  // axis instead.
  if (r < 1e-9) height = std::fabs(p.Z) - kPoleKm;
  return {lat / kRad, lon / kRad, height};
}

TVec3 Up(double lat_deg, double lon_deg) {
  const double lat = lat_deg * kRad, lon = lon_deg * kRad;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

double SurfaceKm(double lat1, double lon1, double lat2, double lon2) {
  const double a = std::sin((lat2 - lat1) * kRad / 2), b = std::sin((lon2 - lon1) * kRad / 2);
  const double h = a * a + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * b * b;
  // For antipodes rounding can lift the root just above 1, where asin gives NaN.
  return 2.0 * kMeanRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

bool HitEarth(const TVec3& from, const TVec3& direction, TVec3& hit) {
  // Scaled so the ellipsoid is the unit sphere.
  const TVec3 o{from.X / kEquatorKm, from.Y / kEquatorKm, from.Z / kPoleKm};
  const TVec3 d{direction.X / kEquatorKm, direction.Y / kEquatorKm, direction.Z / kPoleKm};
  const double a = Dot(d, d), b = 2.0 * Dot(o, d), c = Dot(o, o) - 1.0;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0 || a <= 0) return false;
  // The smaller root is the near side; a negative one lies behind the start. Scaling is linear, so
  // s also fits the unscaled ray.
  const double s = (-b - std::sqrt(disc)) / (2.0 * a);
  if (s < 0) return false;
  hit = from + direction * s;
  return true;
}

}  // namespace pellmark::maps
