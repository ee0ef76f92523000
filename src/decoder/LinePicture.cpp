#include "decoder/LinePicture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace pellmark::decoder {

namespace {

constexpr int kTaps = 6;  // Lanczos a = 3
constexpr int kPhases = 64;
using TKernel = std::array<std::array<float, kTaps>, kPhases + 1>;

// Weights of samples k - 2 .. k + 3 for a position k + p / kPhases, each phase's summing to one
// so a flat envelope reads flat.
TKernel MakeKernel() {
  TKernel table{};
  constexpr double a = kTaps / 2;
  for (int p = 0; p <= kPhases; ++p) {
    const double f = static_cast<double>(p) / kPhases;
    double sum = 0;
    std::array<double, kTaps> w{};
    for (int t = 0; t < kTaps; ++t) {
      const double x = t - (a - 1) - f;
      const double px = std::numbers::pi * x;
      w[t] = std::abs(x) < 1e-12 ? 1.0 : a * std::sin(px) * std::sin(px / a) / (px * px);
      sum += w[t];
    }
    for (int t = 0; t < kTaps; ++t) table[p][t] = static_cast<float>(w[t] / sum);
  }
  return table;
}

const TKernel kKernel = MakeKernel();

}  // namespace

TLinePicture::TLinePicture(const std::vector<float>& envelope, const TLineTrack& track, int width)
    : TLinePicture(TEnvelopeView(envelope), track, width) {}

TLinePicture::TLinePicture(TEnvelopeView envelope, const TLineTrack& track, int width, int oversampling)
    : s_(envelope), track_(track), width_(width), oversampling_(oversampling) {}

void TLinePicture::Columns(size_t line, int first, int count, float* out) const {
  if (count <= 0) return;
  const size_t size = s_.Size();
  const double start = track_.Starts[line] * oversampling_;
  const double step = track_.Lengths[line] * oversampling_ / width_;
  const double last = static_cast<double>(size - 1);
  auto position = [&](int i) { return std::clamp(start + (first + i) * step, 0.0, last); };
  if (oversampling_ == 1) {
    // Positions grow along the line, so the first and last give the samples it reads.
    const auto low = static_cast<size_t>(position(0));
    const size_t high = std::min(size - 1, static_cast<size_t>(position(count - 1)) + 1);
    const float* s = s_.Span(low, high - low + 1);
    for (int i = 0; i < count; ++i) {
      const double pos = position(i);
      const auto k = static_cast<size_t>(pos);
      const auto f = static_cast<float>(pos - static_cast<double>(k));
      const float a = s[k - low];
      const float b = k + 1 < size ? s[k + 1 - low] : a;
      out[i] = a + f * (b - a);
    }
    return;
  }
  constexpr long kBefore = kTaps / 2 - 1;
  const auto first_needed = static_cast<long>(position(0)) - kBefore;
  const long last_needed = static_cast<long>(position(count - 1)) + kTaps / 2;
  const auto low = static_cast<size_t>(std::max(first_needed, 0L));
  const size_t high = std::min(size - 1, static_cast<size_t>(std::max(last_needed, 0L)));
  const float* s = s_.Span(low, high - low + 1);
  for (int i = 0; i < count; ++i) {
    const double pos = position(i);
    const auto k = static_cast<long>(pos);
    const auto& w = kKernel[static_cast<size_t>(std::lround((pos - static_cast<double>(k)) * kPhases))];
    const long from = k - kBefore;
    float sum = 0;
    if (from >= static_cast<long>(low) && from + kTaps - 1 <= static_cast<long>(high)) {
      const float* x = s + (from - static_cast<long>(low));
      for (int t = 0; t < kTaps; ++t) sum += w[t] * x[t];
    } else {
      // At the recording's ends the nearest sample stands for those beyond.
      for (int t = 0; t < kTaps; ++t) {
        const long j = std::clamp(from + t, static_cast<long>(low), static_cast<long>(high));
        sum += w[t] * s[j - static_cast<long>(low)];
      }
    }
    if (smoothing_ > 0) {
      // As at one sample a word: linear between the coarse samples around the position.
      const long coarse = k / oversampling_ * oversampling_;
      const auto f = static_cast<float>((pos - static_cast<double>(coarse)) / oversampling_);
      const long a = std::clamp(coarse, static_cast<long>(low), static_cast<long>(high));
      const long b = std::clamp(coarse + oversampling_, static_cast<long>(low), static_cast<long>(high));
      const float x0 = s[a - static_cast<long>(low)], x1 = s[b - static_cast<long>(low)];
      sum += smoothing_ * (x0 + f * (x1 - x0) - sum);
    }
    out[i] = sum;
  }
}

void TLinePicture::NearestSamples(size_t line, int first, int count, float* out) const {
  if (count <= 0) return;
  const double start = track_.Starts[line] * oversampling_;
  const double step = track_.Lengths[line] * oversampling_ / width_;
  const double last = static_cast<double>(s_.Size() - 1);
  auto index = [&](int i) {
    return static_cast<size_t>(std::clamp(start + (first + i) * step + 0.5, 0.0, last));
  };
  const size_t low = index(0);
  const float* s = s_.Span(low, index(count - 1) - low + 1);
  for (int i = 0; i < count; ++i) out[i] = s[index(i) - low];
}

float TLinePicture::Mean(size_t line, int first, int count) const {
  thread_local std::vector<float> buffer;
  buffer.resize(static_cast<size_t>(std::max(count, 0)));
  Columns(line, first, count, buffer.data());
  double sum = 0;
  for (float v : buffer) sum += v;
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

}  // namespace pellmark::decoder
