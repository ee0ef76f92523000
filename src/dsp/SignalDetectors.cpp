#include "dsp/SignalDetectors.hpp"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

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
  SampleRate_ = 44100;
  Resonator_ = DesignResonator(SampleRate_, kCarrierFrequency, kCarrierQ).Coeffs;
}

void TSignalSyncDemod::SetSampleRate(int32_t rate) {
  // Designed first so that a rate the carrier cannot be placed at is refused before it is
  // stored or passed on.
  const TResonatorCoeffs coeffs = DesignResonator(rate, kCarrierFrequency, kCarrierQ).Coeffs;
  TSignalProcessor::SetSampleRate(rate);
  Resonator_ = coeffs;
}

void TSignalSyncDemod::ProcessBlock(TSamplePair* data, int32_t count) {
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  const size_t needed = IsSynchronous_ ? n : 2 * n + 2;
  if (count != AllocatedSamples_) {
    AllocatedSamples_ = count;
    Work_.assign(needed, 0.0f);
  } else if (Work_.size() < needed) {
    // Sized for synchronous mode at this length, now asked for the envelope.
    Work_.resize(needed, 0.0f);
  }
  if (IsSynchronous_) {
    Synchronous(data, n);
  } else {
    Envelope(data, n);
  }
}

void TSignalSyncDemod::Synchronous(TSamplePair* data, size_t n) {
  float* carrier = Work_.data();
  RealPart(data, carrier, n);
  for (size_t i = 0; i < n; ++i) carrier[i] = carrier[i] > 0 ? 1.0f : -1.0f;
  RunResonator(ResonatorInput_, ResonatorOutput_, carrier, n, Resonator_);
  for (size_t i = 0; i < n; ++i) data[i].Re = data[i].Re * carrier[i];
}

void TSignalSyncDemod::Envelope(TSamplePair* data, size_t n) {
  float* w = Work_.data();
  // Pairs copied one single in, so w[1 + 2i] is sample i's Re; each w[2i] then gets the
  // mid-point before sample i, overwriting the Im copied there.
  std::memcpy(w + 1, data, n * sizeof(TSamplePair));
  w[0] = (Previous_ + w[1]) * 0.5f;
  for (size_t i = 1; i < n; ++i) w[2 * i] = (w[2 * i - 1] + w[2 * i + 1]) * 0.5f;
  AbsInPlace(w, 2 * n);
  Previous_ = data[n - 1].Re;
  if (BoxcarIntegration_) Smooth(w, 2 * n);
  for (size_t i = 0; i < n; ++i) data[i].Re = 0.5f * w[2 * i] + 0.5f * w[2 * i + 1];
}

void TSignalSyncDemod::Smooth(float* v, size_t n) {
  float* u = SmoothInput_.data();
  float* w = SmoothOutput_.data();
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
  Filter_.SetFilterType(ftLowPass);
  // Bandwidth goes through its setter, which also rebuilds; the rate is still 0 here, so the
  // taps stay unshifted until a rate arrives.
  SetBandwidth(1100);
}

void TSignalHilbertDownshift::SetCarrierFrequency(int32_t hz) {
  CarrierFrequency_ = hz;
  Rebuild();
}

void TSignalHilbertDownshift::SetBandwidth(int32_t hz) {
  Bandwidth_ = hz;
  Filter_.SetPassFreq(hz);
  // 0 becomes the filter's rate div 4; for a low pass the stop frequency shapes nothing.
  Filter_.SetStopFreq(0);
  Rebuild();
}

void TSignalHilbertDownshift::SetFilterTaps(int32_t count) {
  TSignalFIRFilter::AdjustTaps(count);  // refuses before anything is stored
  FilterTaps_ = count;
  Rebuild();
}

void TSignalHilbertDownshift::SetWindowFunction(WindowFuncs window) {
  WindowFunction_ = window;
  Rebuild();
}

void TSignalHilbertDownshift::SetSampleRate(int32_t rate) {
  if (rate < 2) {
    throw std::invalid_argument("Hilbert down-shifter: sample rate " + std::to_string(rate) +
                                " Hz is below 2 Hz");
  }
  TSignalProcessor::SetSampleRate(rate);
  Filter_.SetSampleRate(rate);
  Rebuild();
}

void TSignalHilbertDownshift::Rebuild() {
  Filter_.SetWindowFunction(WindowFunction_);
  Filter_.SetTaps(FilterTaps_);
  const int32_t taps = Filter_.Taps();
  const int32_t m = taps / 2;
  if (SampleRate_ != 0) {
    constexpr double kPi = std::numbers::pi;
    TSignalFIRFilter::TapSet& inPhase = Filter_.TapValues();
    TSignalFIRFilter::TapSet& quadrature = Filter_.QuadTapValues();
    for (int32_t i = 0; i < taps; ++i) {
      const float a = static_cast<float>(2.0 * (i - m) * kPi * CarrierFrequency_ / SampleRate_);
      inPhase[i] = static_cast<float>(inPhase[i] * 2.0 * std::cos(static_cast<double>(a)));
      quadrature[i] = static_cast<float>(quadrature[i] * 2.0 * std::sin(static_cast<double>(a)));
    }
  }
  Filter_.ReloadStates();
}

void TSignalHilbertDownshift::ProcessBlock(TSamplePair* data, int32_t count) {
  Filter_.ProcessBlock(data, count);
}

// ---------------------------------------------------------------------------------------------
// TSignalHilbertAMDetector

void TSignalHilbertAMDetector::ProcessBlock(TSamplePair* data, int32_t count) {
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  if (count != MagnitudeLength_) {
    MagnitudeLength_ = count;
    Magnitude_.assign(n, 0.0f);
  }
  TSignalHilbertDownshift::ProcessBlock(data, count);
  float* magnitude = Magnitude_.data();
  PowerSpectrum(data, magnitude, n);
  SqrtInPlace(magnitude, n);
  RealToComplex(magnitude, magnitude, data, n);
}

}  // namespace pellmark::dsp
