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
  TFieldNoiseMeter meter(width);
  for (int y = 0; y < lines; ++y)
    meter.Add(field + static_cast<size_t>(y) * static_cast<size_t>(std::max(width, 0)));
  return meter.Sigma();
}

void ReduceNoise(float* field, int width, int lines, std::vector<float>& scratch) {
  const double sigma = FieldNoise(field, width, lines);
  if (!(sigma * sigma > 0) || width < 1) return;
  scratch.clear();  // the reducer keeps the lines it still reads
  TNoiseReducer reducer(width, sigma);
  const auto w = static_cast<size_t>(width);
  int out = 0;
  for (int y = 0; y < lines; ++y) {
    if (const float* done = reducer.Push(field + static_cast<size_t>(y) * w))
      std::copy_n(done, w, field + static_cast<size_t>(out++) * w);
  }
  while (const float* done = reducer.Flush()) std::copy_n(done, w, field + static_cast<size_t>(out++) * w);
}

TFieldNoiseMeter::TFieldNoiseMeter(int width) : width_(std::max(width, 0)) {
  rows_.resize(2 * static_cast<size_t>(width_));
}

void TFieldNoiseMeter::Add(const float* c) {
  const auto w = static_cast<size_t>(width_);
  if (lines_ >= 2) {
    // Line y = lines_ - 1 between its neighbours; every kSampleStep-th word, shifted a word a
    // line so no column is left out.
    const int y = lines_ - 1;
    const float* a = rows_.data() + static_cast<size_t>((y - 1) % 2) * w;
    const float* b = rows_.data() + static_cast<size_t>(y % 2) * w;
    for (int x = y % kSampleStep; x < width_; x += kSampleStep)
      differences_.push_back(std::abs(a[x] - 2 * b[x] + c[x]));
  }
  std::copy_n(c, w, rows_.data() + static_cast<size_t>(lines_ % 2) * w);
  ++lines_;
}

double TFieldNoiseMeter::Sigma() {
  if (lines_ < 3 || width_ < 1) return 0;
  const auto middle = differences_.begin() + static_cast<std::ptrdiff_t>(differences_.size() / 2);
  std::nth_element(differences_.begin(), middle, differences_.end());
  return *middle / 0.6745 / std::sqrt(6.0);
}

TNoiseReducer::TNoiseReducer(int width, double sigma) : width_(std::max(width, 0)), noise_(sigma * sigma) {
  const auto w = static_cast<size_t>(width_);
  ring_.resize(w * kRing);
  sum_.assign(w, 0.0);
  squares_.assign(w, 0.0);
  out_.resize(w);
}

void TNoiseReducer::Add(int y, double sign) {
  const float* row = Row(y);
  for (size_t x = 0; x < static_cast<size_t>(width_); ++x) {
    const double v = row[x];
    sum_[x] += sign * v;
    squares_[x] += sign * v * v;
  }
}

const float* TNoiseReducer::Push(const float* row) {
  const int r = received_++;
  std::copy_n(row, width_, ring_.data() + static_cast<size_t>(r % kRing) * width_);
  // Without noise there is nothing to take out: the field is left as it came.
  if (!(noise_ > 0)) {
    ++emitted_;
    return Row(r);
  }
  Add(r, 1);
  if (r < kHalfLines) return nullptr;
  const int y = r - kHalfLines;
  if (y - kHalfLines - 1 >= 0) Add(y - kHalfLines - 1, -1);
  ++emitted_;
  return Filter(y, r);
}

const float* TNoiseReducer::Flush() {
  if (emitted_ >= received_) return nullptr;
  const int y = emitted_++;
  if (y - kHalfLines - 1 >= 0) Add(y - kHalfLines - 1, -1);
  return Filter(y, received_ - 1);
}

const float* TNoiseReducer::Filter(int y, int last) {
  const int rows = std::min(last, y + kHalfLines) - std::max(0, y - kHalfLines) + 1;
  const float* in = Row(y);
  float* o = out_.data();
  double s = 0, q = 0;
  int from = 0, to = -1;  // the columns in the running sums, inclusive
  for (int x = 0; x < width_; ++x) {
    while (to < std::min(width_ - 1, x + kHalfWords))
      ++to, s += sum_[static_cast<size_t>(to)], q += squares_[static_cast<size_t>(to)];
    while (from < x - kHalfWords)
      s -= sum_[static_cast<size_t>(from)], q -= squares_[static_cast<size_t>(from)], ++from;
    const double count = static_cast<double>(rows) * (to - from + 1);
    const double mean = s / count;
    const double variance = std::max(0.0, q / count - mean * mean);
    const double gain = variance > noise_ ? (variance - noise_) / variance : 0.0;
    o[x] = static_cast<float>(mean + gain * (in[x] - mean));
  }
  return o;
}

}  // namespace pellmark::decoder
