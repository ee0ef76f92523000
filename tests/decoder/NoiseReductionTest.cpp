#include <gtest/gtest.h>

#include <algorithm>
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

// The filter written out word by word: each window's mean and variance summed afresh, the
// window clipped at the field's edges. The line-at-a-time reducer, which keeps running sums
// over a ring of lines, must give the same, at the first and last lines too and on fields of
// fewer lines than the window.
std::vector<float> DirectFilter(const std::vector<float>& field, int width, int lines, double sigma) {
  std::vector<float> out(field.size());
  const double noise = sigma * sigma;
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < width; ++x) {
      double s = 0, q = 0;
      int n = 0;
      for (int yy = std::max(0, y - kWindowLines / 2); yy <= std::min(lines - 1, y + kWindowLines / 2);
           ++yy) {
        for (int xx = std::max(0, x - kWindowWords / 2); xx <= std::min(width - 1, x + kWindowWords / 2);
             ++xx) {
          const double v = field[static_cast<size_t>(yy) * width + xx];
          s += v, q += v * v, ++n;
        }
      }
      const double mean = s / n, variance = std::max(0.0, q / n - mean * mean);
      const double gain = variance > noise ? (variance - noise) / variance : 0.0;
      out[static_cast<size_t>(y) * width + x] =
          static_cast<float>(mean + gain * (field[static_cast<size_t>(y) * width + x] - mean));
    }
  }
  return out;
}

TEST(NoiseReduction, LineAtATimeGivesTheWholeFieldsFilter) {
  for (const int lines : {1, 2, 3, 4, 5, 6, 7, 40}) {
    SCOPED_TRACE(lines);
    std::vector<float> field = Halves(0.1);
    field.resize(static_cast<size_t>(kWidth) * lines);
    TFieldNoiseMeter meter(kWidth);
    for (int y = 0; y < lines; ++y) meter.Add(&field[static_cast<size_t>(y) * kWidth]);
    const double sigma = meter.Sigma();
    EXPECT_EQ(sigma, FieldNoise(field.data(), kWidth, lines));
    if (lines >= 3) {
      EXPECT_NEAR(sigma, 0.1, 0.03);
    }
    // The filter with a known noise, so even the shortest fields are filtered.
    TNoiseReducer reducer(kWidth, 0.1);
    std::vector<float> streamed;
    for (int y = 0; y < lines; ++y) {
      if (const float* done = reducer.Push(&field[static_cast<size_t>(y) * kWidth]))
        streamed.insert(streamed.end(), done, done + kWidth);
      EXPECT_EQ(streamed.size(), static_cast<size_t>(std::max(0, y - kWindowLines / 2 + 1)) * kWidth);
    }
    while (const float* done = reducer.Flush()) streamed.insert(streamed.end(), done, done + kWidth);
    const std::vector<float> direct = DirectFilter(field, kWidth, lines, 0.1);
    ASSERT_EQ(streamed.size(), direct.size());
    double worst = 0;
    for (size_t i = 0; i < direct.size(); ++i)
      worst = std::max(worst, std::abs(double{streamed[i]} - direct[i]));
    EXPECT_LT(worst, 1e-5);
  }
}

}  // namespace
}  // namespace pellmark::decoder
