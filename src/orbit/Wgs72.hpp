#pragma once
// The WGS-72 constants of the orbit model. The element sets are fitted with these; using
// WGS-84 here would move every position by up to a kilometre. (The geodetic frame uses WGS-84,
// see Frames.hpp.)
#include <numbers>

namespace pellmark::orbit::wgs72 {

inline constexpr double kMu = 398600.8;        // km^3/s^2
inline constexpr double kRadiusKm = 6378.135;  // equatorial radius
// sqrt(mu / radius^3) in 1/min: the model's unit of time is 1/xke minutes.
inline constexpr double kXke = 0.07436691613317342;  // 60 / sqrt(6378.135^3 / 398600.8)
inline constexpr double kJ2 = 0.001082616;
inline constexpr double kJ3 = -0.00000253881;
inline constexpr double kJ4 = -0.00000165597;
inline constexpr double kJ3OverJ2 = kJ3 / kJ2;

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace pellmark::orbit::wgs72
