/*
 * Builds repeatable noise by hashing lattice points to numbers and blending between them.
 * ValueNoise hashes the four corners around a point and eases between them, and FractalNoise sums
 * several such layers at growing frequency. No state is kept, so calls may come in any order.
 */
#include "synth/ValueNoise.hpp"

#include <algorithm>
#include <cmath>

namespace pellmark::synth {
namespace {

// A lattice value in [0, 1) for each integer point, fixed by the seed and the layer.
double Lattice(uint64_t seed, int64_t ix, int64_t iy) {
  // Hashing iy before ix joins it keeps (1, 2) and (2, 1) apart.
  const uint64_t h = Mix(seed ^ Mix(static_cast<uint64_t>(ix) * 0x9e3779b97f4a7c15ULL ^
                                    Mix(static_cast<uint64_t>(iy) + 0x632be59bd9b4e019ULL)));
  // The top 53 bits fill a double's mantissa exactly, so 1.0 is not reached.
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double ValueNoise(uint64_t seed, double x, double y) {
  // Floor, not truncation: x = -0.25 gives cell -1 and fraction 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  const double tx = Smooth(x - fx), ty = Smooth(y - fy);
  const double a = Lattice(seed, ix, iy), b = Lattice(seed, ix + 1, iy);
  const double c = Lattice(seed, ix, iy + 1), d = Lattice(seed, ix + 1, iy + 1);
  return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
}

double FractalNoise(uint64_t seed, double x, double y, int octaves, const TOctaveStep& step) {
  double sum = 0.0, weight = 1.0, total = 0.0;
  for (int k = 0; k < octaves; ++k) {
    sum += weight * ValueNoise(seed + static_cast<uint64_t>(k) * 0x51ed27ULL, x, y);
    total += weight;
    weight *= 0.5;
    x = x * step.Scale + step.ShiftX;
    y = y * step.Scale + step.ShiftY;
  }
  // Three octaves divide by 1.75.
  return sum / total;
}

double Step(double lo, double hi, double v) { return Smooth(std::clamp((v - lo) / (hi - lo), 0.0, 1.0)); }

}  // namespace pellmark::synth
