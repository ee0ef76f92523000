#pragma once
// Soft bits as a demodulator would give them: coded bits as +/-amplitude with Gaussian noise
// at a given Es/N0 (one QPSK symbol carries one code pair: Es/N0 = amplitude^2 / sigma^2),
// rounded and clipped to int8, and the pair mapped through a demodulator's ambiguity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lrpt/FrameDecoder.hpp"

namespace pellmark::lrpt::test {

inline constexpr double kAmplitude = 40.0;

inline std::vector<int8_t> SoftBits(const std::vector<uint8_t>& coded, double esn0_db, unsigned seed,
                                    TAmbiguity ambiguity = {}) {
  std::mt19937 rng(seed);
  const double sigma = kAmplitude / std::sqrt(std::pow(10.0, esn0_db / 10.0));
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<int8_t> soft(coded.size());
  for (size_t i = 0; i < coded.size(); ++i) {
    const double v = (coded[i] ? kAmplitude : -kAmplitude) + (esn0_db >= 99 ? 0.0 : noise(rng));
    soft[i] = static_cast<int8_t>(std::clamp(std::nearbyint(v), -127.0, 127.0));
  }
  // The inverse of the decoder's mapping: negate, then swap.
  for (size_t i = 0; i + 1 < soft.size(); i += 2) {
    if (ambiguity.invert_first) soft[i] = static_cast<int8_t>(-soft[i]);
    if (ambiguity.invert_second) soft[i + 1] = static_cast<int8_t>(-soft[i + 1]);
    if (ambiguity.swap) std::swap(soft[i], soft[i + 1]);
  }
  return soft;
}

}  // namespace pellmark::lrpt::test
