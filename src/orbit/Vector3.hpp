#pragma once
// A plain 3-vector of doubles for positions and velocities.
#include <cmath>

namespace pellmark::orbit {

struct TVector3 {
  double X = 0, Y = 0, Z = 0;

  friend constexpr TVector3 operator+(TVector3 a, TVector3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
  friend constexpr TVector3 operator-(TVector3 a, TVector3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
  friend constexpr TVector3 operator*(double s, TVector3 a) { return {s * a.X, s * a.Y, s * a.Z}; }
  friend constexpr bool operator==(TVector3, TVector3) = default;
};

constexpr double Dot(TVector3 a, TVector3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
constexpr TVector3 Cross(TVector3 a, TVector3 b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double Norm(TVector3 a) { return std::sqrt(Dot(a, a)); }

}  // namespace pellmark::orbit
