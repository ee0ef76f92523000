/*
 * Demodulates, shifts and measures blocks of sample pairs. The demodulators and the tone detector
 * rewrite the caller's block in place, while the autocorrelation copies samples until its buffer
 * is full and works on them when Compute is called. The Hilbert AM detector runs the down-shifter
 * first and takes the magnitude of its output. Filter histories, the delay line and the running
 * sums outlive a call, so consecutive blocks must come in stream order.
 */
#include "dsp/SignalDetectors.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/Errors.hpp"

namespace pellmark::dsp {

// ---------------------------------------------------------------------------------------------
// TSignalSyncDemod

namespace {

// Sixth-order low pass of the envelope mode: inputs scaled by 1/K, binomial feed-forward
// weights 1, 6, 15, 20, 15, 6, 1, and feedback kSmoothFeedback[k] on w[k] (w[0] oldest).
constexpr double kSmoothScale = 73379.62063;
constexpr float kSmoothFeedback[6] = {-0.264636636f, 1.93712389f,  -5.95398331f,
                                      9.84408951f,   -9.24352646f, 4.68006134f};

}  // namespace

TSignalSyncDemod::TSignalSyncDemod() {
  sample_rate_ = 44100;
  resonator_ = DesignResonator(sample_rate_, kCarrierFrequency, kCarrierQ).Coeffs;
}

void TSignalSyncDemod::SetSampleRate(int32_t rate) {
  // Designed first so that a rate the carrier cannot be placed at is refused before it is
  // stored or passed on.
  const TResonatorCoeffs coeffs = DesignResonator(rate, kCarrierFrequency, kCarrierQ).Coeffs;
  TSignalProcessor::SetSampleRate(rate);
  resonator_ = coeffs;
}

void TSignalSyncDemod::ProcessBlock(TSamplePair* data, int32_t count) {
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  // The envelope works at two points per sample and its copy starts one single in: for n = 3 it
  // fills w[1] to w[6], so 7 of the 8 singles are touched.
  const size_t needed = is_synchronous_ ? n : 2 * n + 2;
  if (count != allocated_samples_) {
    allocated_samples_ = count;
    work_.assign(needed, 0.0f);
  } else if (work_.size() < needed) {
    // Sized for synchronous mode at this length, now asked for the envelope.
    work_.resize(needed, 0.0f);
  }
  if (is_synchronous_) {
    Synchronous(data, n);
  } else {
    Envelope(data, n);
  }
}

void TSignalSyncDemod::Synchronous(TSamplePair* data, size_t n) {
  float* carrier = work_.data();
  RealPart(data, carrier, n);
  // Keeping only the sign makes the resonator's drive independent of the signal level; 0 counts as
  // negative. The resonator rings at the carrier with phase 0, so the product below rectifies the
  // signal in step with it.
  for (size_t i = 0; i < n; ++i) carrier[i] = carrier[i] > 0 ? 1.0f : -1.0f;
  RunResonator(resonator_input_, resonator_output_, carrier, n, resonator_);
  for (size_t i = 0; i < n; ++i) data[i].Re = data[i].Re * carrier[i];
}

void TSignalSyncDemod::Envelope(TSamplePair* data, size_t n) {
  float* w = work_.data();
  // Pairs copied one single in, so w[1 + 2i] is sample i's Re; each w[2i] then gets the
  // mid-point before sample i, overwriting the Im copied there.
  std::memcpy(w + 1, data, n * sizeof(TSamplePair));
  // Mid-points are taken before the absolute value, so one that falls between samples of opposite
  // sign shrinks as the waveform does. With previous_ 2 and samples 4 and -6, w becomes 3, 4, -1,
  // -6, and both outputs are 3.5 when no smoothing is on.
  w[0] = (previous_ + w[1]) * 0.5f;
  for (size_t i = 1; i < n; ++i) w[2 * i] = (w[2 * i - 1] + w[2 * i + 1]) * 0.5f;
  AbsInPlace(w, 2 * n);
  // Saved before the last loop overwrites Re, since the next block's first mid-point needs the raw
  // sample.
  previous_ = data[n - 1].Re;
  if (boxcar_integration_) Smooth(w, 2 * n);
  for (size_t i = 0; i < n; ++i) data[i].Re = 0.5f * w[2 * i] + 0.5f * w[2 * i + 1];
}

// Envelope passes two points per sample, so this runs at twice the sample rate, with both
// histories kept across blocks. The weights sum to 64 and the feedback terms to about 0.99913, so
// a steady level passes with a gain of 64 / 73379.6 / 0.000872, close to 1.
void TSignalSyncDemod::Smooth(float* v, size_t n) {
  float* u = smooth_input_.data();
  float* w = smooth_output_.data();
  for (size_t j = 0; j < n; ++j) {
    for (int k = 0; k < 6; ++k) u[k] = u[k + 1];
    u[6] = static_cast<float>(v[j] / kSmoothScale);
    for (int k = 0; k < 6; ++k) w[k] = w[k + 1];
    // A single throughout: the feed-forward sum is rounded once, then the sum again after each
    // feedback term. The thresholds downstream were set on exactly this arithmetic.
    const double u0 = u[0], u1 = u[1], u2 = u[2], u3 = u[3], u4 = u[4], u5 = u[5], u6 = u[6];
    float s = static_cast<float>((u0 + u6) + (u1 + u5) * 6 + (u2 + u4) * 15 + u3 * 20);
    for (int k = 0; k < 6; ++k) {
      s = static_cast<float>(static_cast<double>(s) +
                             static_cast<double>(kSmoothFeedback[k]) * static_cast<double>(w[k]));
    }
    w[6] = s;
    v[j] = s;
  }
}

// ---------------------------------------------------------------------------------------------
// TSignalHilbertDownshift

TSignalHilbertDownshift::TSignalHilbertDownshift() {
  filter_.SetFilterType(ftLowPass);
  // Bandwidth goes through its setter, which also rebuilds; the rate is still 0 here, so the
  // taps stay unshifted until a rate arrives.
  SetBandwidth(1100);
}

void TSignalHilbertDownshift::SetCarrierFrequency(int32_t hz) {
  carrier_frequency_ = hz;
  Rebuild();
}

void TSignalHilbertDownshift::SetBandwidth(int32_t hz) {
  bandwidth_ = hz;
  filter_.SetPassFreq(hz);
  // 0 becomes the filter's rate div 4; for a low pass the stop frequency shapes nothing.
  filter_.SetStopFreq(0);
  Rebuild();
}

void TSignalHilbertDownshift::SetFilterTaps(int32_t count) {
  TSignalFIRFilter::AdjustTaps(count);  // refuses before anything is stored
  filter_taps_ = count;
  Rebuild();
}

void TSignalHilbertDownshift::SetWindowFunction(WindowFuncs window) {
  window_function_ = window;
  Rebuild();
}

void TSignalHilbertDownshift::SetSampleRate(int32_t rate) {
  if (rate < 2) {
    throw std::invalid_argument("Hilbert down-shifter: sample rate " + std::to_string(rate) +
                                " Hz is below 2 Hz");
  }
  TSignalProcessor::SetSampleRate(rate);
  filter_.SetSampleRate(rate);
  Rebuild();
}

void TSignalHilbertDownshift::Rebuild() {
  filter_.SetWindowFunction(window_function_);
  filter_.SetTaps(filter_taps_);
  const int32_t taps = filter_.Taps();
  const int32_t m = taps / 2;
  if (sample_rate_ != 0) {
    constexpr double kPi = std::numbers::pi;
    TSignalFIRFilter::TapSet& in_phase = filter_.TapValues();
    TSignalFIRFilter::TapSet& quadrature = filter_.QuadTapValues();
    // The cosine and sine move the low-pass response up to the carrier; the 2 restores the height
    // lost to splitting it into two images. Angles count from the centre tap: with 5 taps and a
    // carrier at a quarter of the rate, the cosine factors are -2, 0, 2, 0, -2 and the sine
    // factors 0, -2, 0, 2, 0. The taps are changed in place, so this must start from unshifted
    // ones.
    for (int32_t i = 0; i < taps; ++i) {
      const float a = static_cast<float>(2.0 * (i - m) * kPi * carrier_frequency_ / sample_rate_);
      in_phase[i] = static_cast<float>(in_phase[i] * 2.0 * std::cos(static_cast<double>(a)));
      quadrature[i] = static_cast<float>(quadrature[i] * 2.0 * std::sin(static_cast<double>(a)));
    }
  }
  filter_.ReloadStates();
}

void TSignalHilbertDownshift::ProcessBlock(TSamplePair* data, int32_t count) {
  filter_.ProcessBlock(data, count);
}

// ---------------------------------------------------------------------------------------------
// TSignalHilbertAMDetector

void TSignalHilbertAMDetector::ProcessBlock(TSamplePair* data, int32_t count) {
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  if (count != magnitude_length_) {
    magnitude_length_ = count;
    magnitude_.assign(n, 0.0f);
  }
  TSignalHilbertDownshift::ProcessBlock(data, count);
  float* magnitude = magnitude_.data();
  // Squares first, then roots, so a shifted pair (3, 4) becomes 5. The same array is passed for
  // both parts of the result.
  PowerSpectrum(data, magnitude, n);
  SqrtInPlace(magnitude, n);
  RealToComplex(magnitude, magnitude, data, n);
}

// ---------------------------------------------------------------------------------------------
// TSignalToneDetect2

void TSignalToneDetect2::SetFrequency(int32_t hz) {
  frequency_ = hz;
  oscillator_.SetFrequency(static_cast<float>(hz));
}

void TSignalToneDetect2::SetIntegrationCount(int32_t count) {
  if (count < 1) {
    throw std::invalid_argument("tone detector: IntegrationCount must be at least 1, got " +
                                std::to_string(count));
  }
  if (count != integration_count_) {
    integration_count_ = count;
    ring_.assign(static_cast<size_t>(count), TSamplePair{});
    ring_index_ = 0;
  }
  // Also for the count already held: the moving average starts afresh.
  std::fill(ring_.begin(), ring_.end(), TSamplePair{});
  sum_re_ = 0;
  sum_im_ = 0;
}

void TSignalToneDetect2::SetSampleRate(int32_t rate) {
  TSignalProcessor::SetSampleRate(rate);
  oscillator_.SetSampleRate(sample_rate_);
}

void TSignalToneDetect2::ProcessBlock(TSamplePair* data, int32_t count) {
  const int32_t N = integration_count_;
  // The delay below moves N samples within one block, and n - delay is unsigned, so a shorter
  // block would wrap it round.
  if (N < 1 || count < N) {
    throw std::invalid_argument("tone detector: a block of " + std::to_string(count) +
                                " samples cannot be averaged over IntegrationCount " + std::to_string(N));
  }
  const size_t n = static_cast<size_t>(count);
  const size_t delay = static_cast<size_t>(N);
  if (count != work_length_) {
    work_.assign(n, TSamplePair{});
    delay_line_.assign(n, TSamplePair{});
    work_length_ = count;
    allocated_samples_ = count;
  }
  const TSamplePair* phasors = oscillator_.Generate(count);

  TSamplePair* work = work_.data();
  TSamplePair* delay_line = delay_line_.data();
  std::memcpy(work, data, n * sizeof(TSamplePair));
  // Delays the block by N samples across calls. With N = 2, a fresh delay line and samples a, b,
  // c, d, data becomes 0, 0, a, b and the line keeps c, d for the next block. memmove is needed
  // because the two ranges can overlap.
  std::memmove(data + delay, data, (n - delay) * sizeof(TSamplePair));
  std::memcpy(data, delay_line, delay * sizeof(TSamplePair));
  std::memcpy(delay_line, work + (n - delay), delay * sizeof(TSamplePair));

  // The normaliser: mean and variance of this block's Re, each sum a single rounded after
  // every term.
  float sum = 0;
  for (size_t i = 0; i < n; ++i) sum = sum + work[i].Re;
  const float mean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
  float squares = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(work[i].Re) - static_cast<double>(mean);
    squares = static_cast<float>(static_cast<double>(squares) + d * d);
  }
  const float variance = static_cast<float>(static_cast<double>(squares) / static_cast<double>(n));
  // By now data and the delay line have moved on, while the ring and its sums are untouched.
  if (variance == 0.0f) throw core::EZeroDivide("tone detector: the block's signal is constant (variance 0)");

  ComplexMultiply(phasors, work, n);

  const float scale = static_cast<float>(N);
  const double v = variance;
  TSamplePair* ring = ring_.data();
  int32_t index = ring_index_;
  float sum_re = sum_re_;
  float sum_im = sum_im_;
  for (size_t i = 0; i < n; ++i) {
    // Dividing by N on the way in makes the running sum the mean of the last N products. The
    // oldest entry leaves as the new one enters: for N = 4, a steady 8 adds 2 four times and then
    // holds at 8.
    const TSamplePair p{work[i].Re / scale, work[i].Im / scale};
    const TSamplePair old = ring[index];
    ring[index] = p;
    if (++index == N) index = 0;
    sum_re = static_cast<float>(static_cast<double>(sum_re) + p.Re - old.Re);
    sum_im = static_cast<float>(static_cast<double>(sum_im) + p.Im - old.Im);
    const double re = sum_re;
    const double im = sum_im;
    // Squared mean over variance does not depend on the level, since a gain g scales both by g^2.
    // With unit phasors, a pure tone of amplitude a settles near (a/2)^2 / (a^2/2) = 0.5. Re keeps
    // the delayed signal.
    data[i].Im = static_cast<float>((re * re + im * im) / v);
  }
  ring_index_ = index;
  sum_re_ = sum_re;
  sum_im_ = sum_im;
}

// ---------------------------------------------------------------------------------------------
// TSignalAutocorrelation

void TSignalAutocorrelation::SetBaseLength(int32_t a) {
  if (a < 0) throw std::invalid_argument("autocorrelation: negative BaseLength " + std::to_string(a));
  // The same length keeps the samples gathered so far; a new one empties the buffer.
  if (a == base_length_) return;
  base_length_ = a;
  const size_t length = 3 * static_cast<size_t>(a);
  samples_.assign(length, 0.0f);
  correlation_.assign(length, 0.0f);
  filled_ = 0;
}

void TSignalAutocorrelation::ProcessBlock(TSamplePair* data, int32_t count) {
  const int32_t room = static_cast<int32_t>(samples_.size()) - filled_;
  // Takes what still fits and ignores the rest: with 30 places and 25 filled, a block of 10 gives
  // 5 samples.
  const int32_t k = std::min(count, room);
  if (k <= 0) return;
  RealPart(data, samples_.data() + filled_, static_cast<size_t>(k));
  filled_ += k;
}

std::span<const float> TSignalAutocorrelation::Compute() {
  const size_t n = samples_.size();
  // A BaseLength of 10 gives 30 samples and 70 / 3 = 23 lags, so the last 7 values of the result
  // stay 0.
  const size_t lags = 7 * static_cast<size_t>(base_length_) / 3;
  std::fill(correlation_.begin(), correlation_.end(), 0.0f);
  float* x = samples_.data();
  if (remove_mean_) {
    if (n == 0) throw core::EZeroDivide("autocorrelation: mean of no samples (BaseLength 0)");
    float sum = 0;
    for (size_t i = 0; i < n; ++i) sum = sum + x[i];
    mean_ = static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
    smoothed_min_ = mean_;
    smoothed_max_ = mean_;
    // Starts at the mean, so the two extremes bracket it. A tenth of each sample goes in, so from
    // 0 a lone peak of 10 lifts s only to 1.
    float s = mean_;
    for (size_t j = 0; j < n; ++j) {
      s = static_cast<float>((9.0 * s + x[j]) / 10.0);
      if (s < smoothed_min_) smoothed_min_ = s;
      if (s > smoothed_max_) smoothed_max_ = s;
    }
    // Comes after the scan, so the extremes stay on the original scale; the stored samples
    // themselves change.
    SubtractValue(mean_, x, n);
  }
  if (lags > 0) correlator_.Compute(x, n, correlation_.data(), lags);
  return correlation_;
}

}  // namespace pellmark::dsp
