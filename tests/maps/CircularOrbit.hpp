#pragma once
// A satellite on a circular orbit over a spherical, turning Earth: enough of an orbit for the
// geometry's own tests, which must not depend on the orbit model's details.
#include <cmath>
#include <numbers>

#include "maps/ScanGeometry.hpp"

namespace pellmark::maps::test {

struct TCircularOrbit {
  double RadiusKm = 6378.137 + 850.0;
  double InclinationDeg = 98.7;
  double NodeDeg = 10.0;   // Earth-fixed longitude of the ascending node at time 0
  double PhaseDeg = 40.0;  // argument of latitude at time 0 (40°: heading north, 40° up)
  // A southbound pass: start beyond the northern turn.
  static TCircularOrbit Southbound() { return {6378.137 + 850.0, 98.7, 10.0, 130.0}; }

  TVec3 operator()(double t) const {
    constexpr double kMu = 398600.4418, kEarthTurn = 7.2921150e-5, kRad = std::numbers::pi / 180;
    const double n = std::sqrt(kMu / (RadiusKm * RadiusKm * RadiusKm));
    const double u = PhaseDeg * kRad + n * t;
    const double node = NodeDeg * kRad - kEarthTurn * t;
    const double i = InclinationDeg * kRad;
    const double x = std::cos(u), y = std::sin(u);
    return {RadiusKm * (x * std::cos(node) - y * std::cos(i) * std::sin(node)),
            RadiusKm * (x * std::sin(node) + y * std::cos(i) * std::cos(node)), RadiusKm * y * std::sin(i)};
  }
};

}  // namespace pellmark::maps::test
