#include "decoder/EnvelopeResampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace pellmark::decoder {

namespace {

// The window's shape parameter: about 60 dB of stop band, enough to keep the image of the
// carrier's second harmonic (2 x 2400 Hz) out of the picture.
constexpr double kKaiserBeta = 6.0;
// Filter span in seconds: 32 taps at 11025 Hz, scaled with the rate so the response in hertz
// stays the same.
constexpr double kSpanSeconds = 32.0 / 11025.0;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

TEnvelopeResampler::TEnvelopeResampler(double input_rate, double output_rate, double carrier_hz,
                                       double cutoff_hz) {
  if (!(input_rate > 0) || !(output_rate > 0) || !(carrier_hz > 0) || !(cutoff_hz > 0) ||
      carrier_hz + cutoff_hz >= input_rate / 2 || output_rate > input_rate) {
    throw std::invalid_argument(
        "envelope resampler: invalid rates. Need 0 < carrier + cut-off < input rate / 2 and output rate <= "
        "input rate.");
  }
  half_ = std::max(2, static_cast<int>(std::ceil(kSpanSeconds * input_rate / 8.0)) * 2);
  taps_ = 2 * half_;  // a multiple of 4 for the four-lane sums
  step_ = static_cast<uint64_t>(std::llround(input_rate / output_rate * 4294967296.0));
  coef_re_.resize(static_cast<size_t>(kPhases) * taps_);
  coef_im_.resize(coef_re_.size());
  const double fc = cutoff_hz / input_rate;
  const double omega = 2 * std::numbers::pi * carrier_hz / input_rate;
  const double i0_beta = BesselI0(kKaiserBeta);
  std::vector<double> h(taps_);
  for (int p = 0; p < kPhases; ++p) {
    double sum = 0;
    for (int t = 0; t < taps_; ++t) {
      const double tau = t - half_ + 1 - static_cast<double>(p) / kPhases;
      const double r = tau / half_;
      const double window = std::abs(r) >= 1 ? 0 : BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / i0_beta;
      const double arg = 2 * fc * tau;
      const double sinc = arg == 0 ? 1 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      h[t] = 2 * fc * sinc * window;
      sum += h[t];
    }
    for (int t = 0; t < taps_; ++t) {
      const double tau = t - half_ + 1 - static_cast<double>(p) / kPhases;
      // Twice the unit-gain low-pass: the magnitude of A cos(wt) through it is A.
      const double g = 2 * h[t] / sum;
      coef_re_[static_cast<size_t>(p) * taps_ + t] = static_cast<float>(g * std::cos(omega * tau));
      coef_im_[static_cast<size_t>(p) * taps_ + t] = static_cast<float>(-g * std::sin(omega * tau));
    }
  }
  buffer_.assign(half_, 0.0f);
  position_ = static_cast<uint64_t>(half_) << 32;
}

void TEnvelopeResampler::Push(const float* x, size_t n, std::vector<float>& out) {
  buffer_.insert(buffer_.end(), x, x + n);
  input_seen_ += n;
  Produce(out);
}

void TEnvelopeResampler::Finish(std::vector<float>& out) {
  if (input_seen_ == 0) return;
  // The last instant to produce lies at or before the last input sample, in buffer
  // coordinates: the buffer's end is input sample input_seen_, minus one.
  limit_ = static_cast<uint64_t>(buffer_.size() - 1) << 32;
  buffer_.insert(buffer_.end(), static_cast<size_t>(taps_), 0.0f);
  Produce(out);
}

void TEnvelopeResampler::Produce(std::vector<float>& out) {
  const size_t size = buffer_.size();
  const int taps = taps_;
  const float* data = buffer_.data();
  uint64_t position = position_;
  for (;;) {
    uint64_t index = position >> 32;
    uint64_t phase = ((position & 0xFFFFFFFFu) * kPhases + 0x80000000u) >> 32;
    if (phase == kPhases) {
      phase = 0;
      ++index;
    }
    if (index + half_ >= size || position > limit_) break;
    const float* xs = data + (index - half_ + 1);
    const float* cr = coef_re_.data() + phase * taps;
    const float* ci = coef_im_.data() + phase * taps;
    float re[4] = {0, 0, 0, 0};
    float im[4] = {0, 0, 0, 0};
    for (int t = 0; t < taps; t += 4) {
      for (int l = 0; l < 4; ++l) {
        re[l] += cr[t + l] * xs[t + l];
        im[l] += ci[t + l] * xs[t + l];
      }
    }
    const float sr = (re[0] + re[1]) + (re[2] + re[3]);
    const float si = (im[0] + im[1]) + (im[2] + im[3]);
    out.push_back(std::sqrt(sr * sr + si * si));
    position += step_;
  }
  // Keep only what the next instant's window still needs.
  uint64_t keep_from = (position >> 32) + 1 - static_cast<uint64_t>(half_);
  if (keep_from > size) keep_from = size;
  if (keep_from > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(keep_from));
    position -= keep_from << 32;
    if (limit_ != UINT64_MAX) limit_ -= std::min(limit_, keep_from << 32);
  }
  position_ = position;
}

}  // namespace pellmark::decoder
