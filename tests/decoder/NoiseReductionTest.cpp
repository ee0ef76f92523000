/*
 * Checks the noise estimate and the noise reduction on synthetic fields of 300 by 200 floats held
 * row by row. Halves makes a step picture with noise of a known deviation and can hand back the
 * same picture without it; RmsError then compares a range of columns before and after ReduceNoise,
 * which works in place. The fixed seed repeats the same noise sequence in each call, scaled by
 * sigma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "decoder/NoiseReduction.hpp"

namespace pellmark::decoder {
namespace {

constexpr int kWidth = 300, kLines = 200;

// Two flat halves (0.2 | 0.8) with white Gaussian noise of the given deviation.
std::vector<float> Halves(double sigma, std::vector<float>* clean = nullptr) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<float> field(static_cast<size_t>(kWidth) * kLines);
  if (clean) clean->resize(field.size());
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float v = x < kWidth / 2 ? 0.2f : 0.8f;
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      if (clean) (*clean)[i] = v;
      field[i] = static_cast<float>(v + sigma * noise(random));
    }
  }
  return field;
}

double RmsError(const std::vector<float>& a, const std::vector<float>& b, int from_x, int to_x) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < kLines; ++y) {
    for (int x = from_x; x < to_x; ++x, ++n) {
      const double d = a[static_cast<size_t>(y) * kWidth + x] - b[static_cast<size_t>(y) * kWidth + x];
      sum += d * d;
    }
  }
  return std::sqrt(sum / n);
}

TEST(NoiseReduction, MeasuresTheNoiseOfAField) {
  for (const double sigma : {0.01, 0.05, 0.2}) {
    const std::vector<float> field = Halves(sigma);
    // The field holds the 0.6 step as well as the noise, yet the estimate may be off by only 5
    // percent: for sigma 0.2, 0.19 to 0.21.
    EXPECT_NEAR(FieldNoise(field.data(), kWidth, kLines), sigma, 0.05 * sigma) << sigma;
  }
  const std::vector<float> one(kWidth, 0.5f);
  EXPECT_EQ(FieldNoise(one.data(), kWidth, 1), 0.0);  // too few lines
}

TEST(NoiseReduction, SmoothsFlatGroundAndKeepsTheEdge) {
  std::vector<float> clean;
  std::vector<float> field = Halves(0.1, &clean);
  const double before = RmsError(field, clean, 0, kWidth);
  std::vector<float> scratch;
  ReduceNoise(field.data(), kWidth, kLines, scratch);
  // Flat ground: the error falls to well under half.
  EXPECT_LT(RmsError(field, clean, 10, kWidth / 2 - 10), 0.4 * before);
  EXPECT_LT(RmsError(field, clean, kWidth / 2 + 10, kWidth - 10), 0.4 * before);
  // The edge: the mean across it still steps within a word or two.
  double left = 0, right = 0;
  // Columns 148 and 151 straddle the step between 149 and 150. Averaging 200 lines takes noise of
  // 0.1 down to about 0.007, so the tolerance of 0.05 tests blur, not noise.
  for (int y = 0; y < kLines; ++y) {
    left += field[static_cast<size_t>(y) * kWidth + kWidth / 2 - 2];
    right += field[static_cast<size_t>(y) * kWidth + kWidth / 2 + 1];
  }
  EXPECT_NEAR(left / kLines, 0.2, 0.05);
  EXPECT_NEAR(right / kLines, 0.8, 0.05);
}

TEST(NoiseReduction, LeavesACleanPictureAlone) {
  std::vector<float> field(static_cast<size_t>(kWidth) * kLines);
  // Waves about 31 columns by 42 lines long: slopes without noise, which must not be smoothed as
  // if they were noise.
  for (int y = 0; y < kLines; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      field[static_cast<size_t>(y) * kWidth + x] =
          static_cast<float>(0.5 + 0.3 * std::sin(x * 0.2) * std::cos(y * 0.15));
    }
  }
  const std::vector<float> original = field;
  std::vector<float> scratch;
  ReduceNoise(field.data(), kWidth, kLines, scratch);
  EXPECT_LT(RmsError(field, original, 0, kWidth), 1e-3);
}

}  // namespace
}  // namespace pellmark::decoder
