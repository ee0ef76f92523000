#include "orbit/Frames.hpp"

#include <cmath>
#include <numbers>

namespace pellmark::orbit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kE2 = kWgs84Flattening * (2.0 - kWgs84Flattening);  // first eccentricity squared

}  // namespace

double GreenwichSiderealAngle(TUtcTime time) {
  const double tut1 = (time.JulianDate() - 2451545.0) / 36525.0;
  // Seconds of time; 876600 h of the century plus the IAU 1982 polynomial.
  double seconds = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                   (876600.0 * 3600.0 + 8640184.812866) * tut1 + 67310.54841;
  double angle = std::fmod(seconds * kDeg / 240.0, 2.0 * kPi);
  if (angle < 0.0) angle += 2.0 * kPi;
  return angle;
}

TVector3 TemeToEarthFixed(TVector3 r, TUtcTime time) {
  const double theta = GreenwichSiderealAngle(time);
  const double c = std::cos(theta), s = std::sin(theta);
  return {c * r.X + s * r.Y, -s * r.X + c * r.Y, r.Z};
}

TEarthFixed TemeToEarthFixed(TVector3 r, TVector3 v, TUtcTime time) {
  const double theta = GreenwichSiderealAngle(time);
  const double c = std::cos(theta), s = std::sin(theta);
  TEarthFixed out;
  out.Position = {c * r.X + s * r.Y, -s * r.X + c * r.Y, r.Z};
  const TVector3 turned{c * v.X + s * v.Y, -s * v.X + c * v.Y, v.Z};
  // Take away the Earth's turning: v_fixed = R v - w x (R r).
  out.Velocity = {turned.X + kEarthRotationRadPerSec * out.Position.Y,
                  turned.Y - kEarthRotationRadPerSec * out.Position.X, turned.Z};
  return out;
}

TGeodetic EarthFixedToGeodetic(TVector3 p) {
  TGeodetic g;
  const double rho = std::hypot(p.X, p.Y);
  g.LongitudeDeg = std::atan2(p.Y, p.X) / kDeg;
  // Fixed-point iteration on the latitude; converges in a few steps everywhere but at the
  // centre of the Earth.
  double lat = std::atan2(p.Z, rho * (1.0 - kE2));
  double n = kWgs84RadiusKm;
  for (int i = 0; i < 10; ++i) {
    const double sin_lat = std::sin(lat);
    n = kWgs84RadiusKm / std::sqrt(1.0 - kE2 * sin_lat * sin_lat);
    const double next = std::atan2(p.Z + n * kE2 * sin_lat, rho);
    const bool done = std::fabs(next - lat) < 1e-14;
    lat = next;
    if (done) break;
  }
  const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
  n = kWgs84RadiusKm / std::sqrt(1.0 - kE2 * sin_lat * sin_lat);
  // Height along the normal; the form depends on which of cos and sin is better conditioned.
  g.HeightKm = std::fabs(cos_lat) > 0.1 ? rho / cos_lat - n : p.Z / sin_lat - n * (1.0 - kE2);
  g.LatitudeDeg = lat / kDeg;
  return g;
}

TVector3 GeodeticToEarthFixed(const TGeodetic& g) {
  const double lat = g.LatitudeDeg * kDeg, lon = g.LongitudeDeg * kDeg;
  const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
  const double n = kWgs84RadiusKm / std::sqrt(1.0 - kE2 * sin_lat * sin_lat);
  return {(n + g.HeightKm) * cos_lat * std::cos(lon), (n + g.HeightKm) * cos_lat * std::sin(lon),
          (n * (1.0 - kE2) + g.HeightKm) * sin_lat};
}

TGeodetic SubSatellitePoint(TVector3 teme_position, TUtcTime time) {
  return EarthFixedToGeodetic(TemeToEarthFixed(teme_position, time));
}

}  // namespace pellmark::orbit
