#include "decoder/NoiseFloor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pellmark::decoder {

namespace {

// Lines whose strip mean lies farther than this many robust deviations from the median are
// not the strip's level; the floor keeps a clean recording's identical lines.
constexpr double kOutlierDeviations = 4.0;
constexpr double kOutlierFloor = 0.02;  // of the median
constexpr int kSolverSteps = 60;

// The Rice mean over Sigma, of u = A / Sigma.
double UnitRiceMean(double u) {
  const double z = u * u / 4;
  if (z > 600) return u + 1 / (2 * u) + 1 / (8 * u * u * u);
  const double scale = std::exp(-z);
  return std::sqrt(std::numbers::pi / 2) *
         ((1 + 2 * z) * scale * std::cyl_bessel_i(0.0, z) + 2 * z * scale * std::cyl_bessel_i(1.0, z));
}

// Amplitude / Sigma for mean envelopes / Sigma of kLowest + k / kPerUnit, by walking a fine
// grid of the forward mean, which rises steadily from kLowest.
const std::vector<float>& InverseTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(TNoiseFloor::kEntries);
    constexpr double kStep = 1.0 / 1024;
    double u0 = 0, g0 = UnitRiceMean(0);
    double u1 = kStep, g1 = UnitRiceMean(u1);
    for (int k = 0; k < TNoiseFloor::kEntries; ++k) {
      const double x = TNoiseFloor::kLowest + static_cast<double>(k) / TNoiseFloor::kPerUnit;
      while (g1 < x) u0 = u1, g0 = g1, u1 += kStep, g1 = UnitRiceMean(u1);
      t[static_cast<size_t>(k)] = static_cast<float>(x <= g0 ? u0 : u0 + (x - g0) / (g1 - g0) * (u1 - u0));
    }
    return t;
  }();
  return table;
}

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Sigma from a strip's mean envelope and the variance of one word about it: the variance
// 2 s^2 + A(s)^2 - mean^2 grows with s, from 0 to (2 - pi/2) s^2 where the mean is the noise's
// own.
double SigmaFromMoments(double mean, double variance) {
  if (!(mean > 0) || !(variance > 0)) return 0;
  double low = 0, high = mean / TNoiseFloor::kLowest;
  for (int step = 0; step < kSolverSteps; ++step) {
    const double s = 0.5 * (low + high);
    const double a = TNoiseFloor(s).Amplitude(static_cast<float>(mean));
    if (2 * s * s + a * a - mean * mean < variance) {
      low = s;
    } else {
      high = s;
    }
  }
  return 0.5 * (low + high);
}

}  // namespace

double RiceMean(double amplitude, double sigma) {
  if (!(sigma > 0)) return amplitude;
  return sigma * UnitRiceMean(amplitude / sigma);
}

TNoiseFloor::TNoiseFloor(double sigma)
    : sigma_(sigma > 0 ? static_cast<float>(sigma) : 0.0f),
      inverse_(sigma > 0 ? static_cast<float>(1 / sigma) : 0.0f),
      table_(InverseTable().data()) {}

double StripNoise(const TLinePicture& picture, int first, int count, size_t first_line, size_t last_line) {
  last_line = std::min(last_line, picture.Lines());
  if (count <= 0 || last_line < first_line + 3) return 0;
  const size_t lines = last_line - first_line;
  const auto width = static_cast<size_t>(count);
  std::vector<float> samples(lines * width);
  std::vector<double> means(lines);
  for (size_t i = 0; i < lines; ++i) {
    float* row = samples.data() + i * width;
    picture.NearestSamples(first_line + i, first, count, row);
    double sum = 0;
    for (size_t k = 0; k < width; ++k) sum += row[k];
    means[i] = sum / static_cast<double>(width);
  }
  const double median = Median(means);
  std::vector<double> deviations(lines);
  for (size_t i = 0; i < lines; ++i) deviations[i] = std::abs(means[i] - median);
  const double limit =
      std::max(kOutlierDeviations * 1.4826 * Median(deviations), kOutlierFloor * std::abs(median));
  std::vector<char> kept(lines);
  for (size_t i = 0; i < lines; ++i) kept[i] = std::abs(means[i] - median) <= limit;

  double sum = 0, squares = 0;
  size_t values = 0, differences = 0;
  for (size_t i = 0; i < lines; ++i) {
    if (!kept[i]) continue;
    const float* row = samples.data() + i * width;
    for (size_t k = 0; k < width; ++k) sum += row[k];
    values += width;
    if (i == 0 || i + 1 >= lines || !kept[i - 1] || !kept[i + 1]) continue;
    const float* above = row - width;
    const float* below = row + width;
    for (size_t k = 0; k < width; ++k) {
      const double d = static_cast<double>(above[k]) - 2.0 * row[k] + below[k];
      squares += d * d;
    }
    differences += width;
  }
  if (differences == 0) return 0;
  return SigmaFromMoments(sum / static_cast<double>(values),
                          squares / (6.0 * static_cast<double>(differences)));
}

}  // namespace pellmark::decoder
