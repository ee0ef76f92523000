#include "lrpt/Dct.hpp"

#include <cmath>
#include <numbers>

namespace pellmark::lrpt {

namespace {

// basis[x][u] = C(u) / 2 * cos((2x + 1) u pi / 16), C(0) = 1 / sqrt 2, else 1: one dimension of
// both transforms, so that each is two passes of eight-term sums.
struct TBasis {
  float at[8][8];
  TBasis() {
    for (int x = 0; x < 8; ++x) {
      for (int u = 0; u < 8; ++u) {
        const double c = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
        at[x][u] = static_cast<float>(c / 2 * std::cos((2 * x + 1) * u * std::numbers::pi / 16));
      }
    }
  }
};

const TBasis kBasis;

}  // namespace

void ForwardDct(const TBlock& samples, TBlock& coefficients) {
  float rows[64];
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int x = 0; x < 8; ++x) sum += kBasis.at[x][u] * samples[static_cast<size_t>(y * 8 + x)];
      rows[y * 8 + u] = sum;
    }
  }
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int y = 0; y < 8; ++y) sum += kBasis.at[y][v] * rows[y * 8 + u];
      coefficients[static_cast<size_t>(v * 8 + u)] = sum;
    }
  }
}

void InverseDct(const TBlock& coefficients, TBlock& samples) {
  // Most rows of a quantised block are all zero: their pass is skipped.
  float rows[64];
  for (int v = 0; v < 8; ++v) {
    const float* in = &coefficients[static_cast<size_t>(v * 8)];
    float* out = &rows[v * 8];
    bool zero = true;
    for (int u = 0; u < 8; ++u) zero = zero && in[u] == 0;
    if (zero) {
      for (int x = 0; x < 8; ++x) out[x] = 0;
      continue;
    }
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int u = 0; u < 8; ++u) sum += kBasis.at[x][u] * in[u];
      out[x] = sum;
    }
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      float sum = 0;
      for (int v = 0; v < 8; ++v) sum += kBasis.at[y][v] * rows[v * 8 + x];
      samples[static_cast<size_t>(y * 8 + x)] = sum;
    }
  }
}

}  // namespace pellmark::lrpt
