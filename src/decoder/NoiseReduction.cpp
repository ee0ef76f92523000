#include "decoder/NoiseReduction.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pellmark::decoder {

namespace {

// Every kSampleStep-th word of every line is plenty for a median.
constexpr int kSampleStep = 7;

}  // namespace

double FieldNoise(const float* field, int width, int lines) {
  if (lines < 3 || width < 1) return 0;
  std::vector<float> differences;
  differences.reserve(static_cast<size_t>(lines - 2) * static_cast<size_t>(width / kSampleStep + 1));
  for (int y = 1; y + 1 < lines; ++y) {
    const float* b = field + static_cast<size_t>(y) * width;
    const float* a = b - width;
    const float* c = b + width;
    for (int x = y % kSampleStep; x < width; x += kSampleStep)
      differences.push_back(std::abs(a[x] - 2 * b[x] + c[x]));
  }
  const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
  std::nth_element(differences.begin(), middle, differences.end());
  return *middle / 0.6745 / std::sqrt(6.0);
}

void ReduceNoise(float* field, int width, int lines, std::vector<float>& scratch) {
  const double sigma = FieldNoise(field, width, lines);
  const double noise = sigma * sigma;
  if (!(noise > 0) || width < 1) return;
  constexpr int kHalfLines = kWindowLines / 2, kHalfWords = kWindowWords / 2;
  const auto w = static_cast<size_t>(width);
  // Filtered lines wait in a ring until no window reads their input any more.
  constexpr int kRing = 2 * kHalfLines + 2;
  scratch.resize(w * kRing);
  auto slot = [&](int y) { return scratch.data() + static_cast<size_t>(y % kRing) * w; };
  auto flush = [&](int y) { std::copy_n(slot(y), w, field + static_cast<size_t>(y) * w); };
  // Column sums of the lines in the window, and their squares.
  std::vector<double> sum(w, 0.0), squares(w, 0.0);
  auto add = [&](int y, double sign) {
    const float* row = field + static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; ++x) {
      const double v = row[x];
      sum[x] += sign * v;
      squares[x] += sign * v * v;
    }
  };
  for (int y = 0; y < std::min(kHalfLines, lines); ++y) add(y, 1);
  for (int y = 0; y < lines; ++y) {
    if (y + kHalfLines < lines) add(y + kHalfLines, 1);
    if (y - kHalfLines - 1 >= 0) add(y - kHalfLines - 1, -1);
    const int rows = std::min(lines - 1, y + kHalfLines) - std::max(0, y - kHalfLines) + 1;
    const float* in = field + static_cast<size_t>(y) * w;
    float* o = slot(y);
    double s = 0, q = 0;
    int from = 0, to = -1;  // the columns in the running sums, inclusive
    for (int x = 0; x < width; ++x) {
      while (to < std::min(width - 1, x + kHalfWords))
        ++to, s += sum[static_cast<size_t>(to)], q += squares[static_cast<size_t>(to)];
      while (from < x - kHalfWords)
        s -= sum[static_cast<size_t>(from)], q -= squares[static_cast<size_t>(from)], ++from;
      const double count = static_cast<double>(rows) * (to - from + 1);
      const double mean = s / count;
      const double variance = std::max(0.0, q / count - mean * mean);
      const double gain = variance > noise ? (variance - noise) / variance : 0.0;
      o[x] = static_cast<float>(mean + gain * (in[x] - mean));
    }
    // Line y - kHalfLines - 1 left the window at this line: its input is read no more.
    if (y - kHalfLines - 1 >= 0) flush(y - kHalfLines - 1);
  }
  for (int y = std::max(0, lines - kHalfLines - 1); y < lines; ++y) flush(y);
}

}  // namespace pellmark::decoder
