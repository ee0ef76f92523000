/*
 * Designs and runs filter stages that rework blocks of sample pairs in place. A ProcessBlock here
 * copies Re into a float buffer, filters it there and writes the result back over Re and Im, so
 * the incoming Im has no influence. A change to an FIR setting ends in Design, which gets its taps
 * from DesignTaps and restarts both FIR states, while the resonator swaps coefficients and keeps
 * its histories. Signal history lives apart from the work buffers, so blocks must arrive in stream
 * order but may vary in length.
 */
#include "dsp/SignalFilters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace pellmark::dsp {

namespace {

[[noreturn]] void Refuse(const char* stage, const std::string& what) {
  throw std::invalid_argument(std::string(stage) + ": " + what);
}

// 2 Hz is the lowest rate whose integer half is not zero. DesignTaps divides by that half, and a
// rate of 1 would make it 0.
void CheckFirRate(const char* stage, int32_t rate) {
  if (rate < 2) Refuse(stage, "sample rate " + std::to_string(rate) + " Hz is below 2 Hz");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Windowed-sinc tap design

WindowRoutine WindowRoutineFor(WindowFuncs window) {
  switch (window) {
    case wfRectangular:
      return nullptr;
    case wfBartlett:
      return WinBartlett;
    case wfHann:
      return WinHann;
    case wfHamming:
      return WinHamming;
    case wfBlackmanStd:
      return WinBlackmanStd;
    case wfBlackmanOpt:
      return WinBlackmanOpt;
  }
  // Reached only by a value outside the enumerators, which then acts like the rectangular window.
  return nullptr;
}

TFirCutoffs DesignTaps(FilterTypes type, int32_t pass_freq, int32_t stop_freq, int32_t tap_count,
                       int32_t sample_rate, WindowFuncs window, float* taps) {
  // An odd count gives one centre tap at tap_count / 2 with equally many taps on each side. The
  // checks come before the first write, so a refused design leaves the caller's taps untouched.
  if (tap_count < 1 || tap_count > TSignalFIRFilter::kMaxTaps || tap_count % 2 == 0) {
    Refuse("FIR design", "tap count " + std::to_string(tap_count) + " is not odd and within 1..127");
  }
  CheckFirRate("FIR design", sample_rate);
  constexpr double kPi = std::numbers::pi;

  const int32_t half = sample_rate / 2;
  TFirCutoffs cutoffs;
  // With the defaults of 3000 Hz at 44100 Hz, half is 22050 and Pass becomes about 0.13605.
  cutoffs.Pass = static_cast<float>(static_cast<double>(pass_freq) / half);
  cutoffs.Stop = static_cast<float>(static_cast<double>(stop_freq) / half);
  // The sines see the normalised cut-offs as stored, in single precision.
  const double fp = cutoffs.Pass;
  const double fs = cutoffs.Stop;

  const int32_t m = tap_count / 2;
  // The centre is set apart because the quotient in the loop below would be 0 / 0 at k = 0; its
  // limit there is fp. The high pass is a unit impulse minus the low pass, hence 1 - fp here and
  // the minus sign below. The band pass is the low pass at fs minus the low pass at fp.
  switch (type) {
    case ftLowPass:
      taps[m] = static_cast<float>(fp);
      break;
    case ftHighPass:
      taps[m] = static_cast<float>(1.0 - fp);
      break;
    case ftBandPass:
      taps[m] = static_cast<float>(fs - fp);
      break;
  }
  for (int32_t k = 1; k <= m; ++k) {
    const double pk = kPi * k;
    double value = 0;
    switch (type) {
      case ftLowPass:
        value = std::sin(kPi * fp * k) / pk;
        break;
      case ftHighPass:
        value = -std::sin(kPi * fp * k) / pk;
        break;
      case ftBandPass:
        value = (std::sin(kPi * fs * k) - std::sin(kPi * fp * k)) / pk;
        break;
    }
    // One computed value serves both sides, so the symmetry is exact. With 31 taps m is 15, and k
    // = 1 fills taps 14 and 16 while k = 15 fills taps 0 and 30.
    taps[m - k] = static_cast<float>(value);
    taps[m + k] = taps[m - k];
  }

  if (WindowRoutine apply = WindowRoutineFor(window)) apply(taps, static_cast<size_t>(tap_count));
  return cutoffs;
}

// ---------------------------------------------------------------------------------------------
// TSignalFIRFilter

TSignalFIRFilter::TSignalFIRFilter() {
  // Stored directly: a new stage has no sink to tell.
  sample_rate_ = 44100;
  Design();
}

void TSignalFIRFilter::SetFilterType(FilterTypes type) {
  filter_type_ = type;
  Design();
}

void TSignalFIRFilter::SetPassFreq(int32_t hz) {
  // At 44100 Hz a value of 0 or less becomes 11025, and 30000 is cut to 22050. SetStopFreq follows
  // the same steps.
  if (hz <= 0) hz = sample_rate_ / 4;
  pass_freq_ = std::min(hz, sample_rate_ / 2);
  Design();
}

void TSignalFIRFilter::SetStopFreq(int32_t hz) {
  if (hz <= 0) hz = sample_rate_ / 4;
  stop_freq_ = std::min(hz, sample_rate_ / 2);
  Design();
}

// Rounding up comes before the cap: 30 gives 31, 200 gives 201 and then 127, and 0 gives 1. A
// count of -2 only reaches -1 and is refused.
int32_t TSignalFIRFilter::AdjustTaps(int32_t count) {
  int32_t adjusted = count % 2 == 0 ? count + 1 : count;
  adjusted = std::min(adjusted, kMaxTaps);
  if (adjusted < 1) Refuse("FIR filter", "tap count " + std::to_string(count) + " is below 1");
  return adjusted;
}

void TSignalFIRFilter::SetTaps(int32_t count) {
  taps_ = AdjustTaps(count);
  Design();
}

void TSignalFIRFilter::SetWindowFunction(WindowFuncs window) {
  window_function_ = window;
  Design();
}

void TSignalFIRFilter::SetSampleRate(int32_t rate) {
  // Checked before the base stores the rate and passes it downstream, so a refused rate changes
  // neither this stage nor those after it.
  CheckFirRate("FIR filter", rate);
  const int32_t previous = sample_rate_;
  TSignalProcessor::SetSampleRate(rate);
  // Compares with the saved rate because the base call has already overwritten sample_rate_.
  // Skipping an unchanged rate keeps the filter history alive when the source announces the same
  // rate again.
  if (sample_rate_ != previous) Design();
}

void TSignalFIRFilter::SetBufferSamples(int32_t count) {
  if (count < 0) Refuse("FIR filter", "block length " + std::to_string(count) + " is below 0");
  // Eight spare singles, as the vector routines were once given.
  const size_t size = static_cast<size_t>(count) + 8;
  input_.assign(size, 0.0f);
  first_output_.assign(size, 0.0f);
  second_output_.assign(size, 0.0f);
  // Records the plain count without the spare elements, since FilterFirst compares it with the
  // length of the next block.
  allocated_samples_ = count;
}

void TSignalFIRFilter::Design() {
  // The raised value is stored, so StopFreq reports it and it stays when the pass frequency is
  // lowered later. With a pass of 12000 and a stop of 10000, the stop becomes 12001.
  if (stop_freq_ < pass_freq_) stop_freq_ = pass_freq_ + 1;
  cutoffs_ = DesignTaps(filter_type_, pass_freq_, stop_freq_, taps_, sample_rate_, window_function_,
                        tap_values_.data());
  // Overwrites the second tap set too, so an owner that has put its own values there must write
  // them again after any setter that designs.
  quad_tap_values_ = tap_values_;
  if (first_.Ready()) first_.Free();
  first_.Init(tap_values_.data(), static_cast<size_t>(taps_));
  if (second_.Ready()) second_.Free();
  second_.Init(quad_tap_values_.data(), static_cast<size_t>(taps_));
}

// Unlike Design, this computes no taps, so values written by hand through TapValues or
// QuadTapValues survive. Both states restart together and their histories stay aligned.
void TSignalFIRFilter::ReloadStates() {
  if (first_.Ready()) {
    first_.Free();
    first_.Init(tap_values_.data(), static_cast<size_t>(taps_));
  }
  if (second_.Ready()) {
    second_.Free();
    second_.Init(quad_tap_values_.data(), static_cast<size_t>(taps_));
  }
}

bool TSignalFIRFilter::FilterFirst(TSamplePair* data, int32_t count) {
  if (count <= 0) return false;
  // Only the work buffers are replaced here. The FIR states are not touched, so the filtered
  // stream continues across a change of length.
  if (count != allocated_samples_) SetBufferSamples(count);
  const size_t n = static_cast<size_t>(count);
  // Re is copied out first, and input_ stays filled after the return, because the quad variant
  // runs its second filter on it.
  RealPart(data, input_.data(), n);
  first_.Filter(input_.data(), first_output_.data(), n);
  return true;
}

void TSignalFIRFilter::ProcessBlock(TSamplePair* data, int32_t count) {
  if (!FilterFirst(data, count)) return;
  RealToComplex(first_output_.data(), nullptr, data, static_cast<size_t>(count));
}

// ---------------------------------------------------------------------------------------------
// TSignalFIRQuadFilter

void TSignalFIRQuadFilter::ProcessBlock(TSamplePair* data, int32_t count) {
  // FilterFirst must come first, as it sizes the buffers and fills input_ for the second filter.
  // Writing to data waits until both outputs exist.
  if (!FilterFirst(data, count)) return;
  const size_t n = static_cast<size_t>(count);
  second_.Filter(input_.data(), second_output_.data(), n);
  RealToComplex(first_output_.data(), second_output_.data(), data, n);
}

// ---------------------------------------------------------------------------------------------
// TSignalIIRFilter20pole

namespace {

constexpr double kIirScale = 105.0885015;
// These are the odd terms of the numerator, the binomial coefficients of the ninth power times
// kC1: kC3 is 9, kC5 is 36, kC7 is 84 and kC9 is 126 times kC1. A change to kC1 therefore has to
// be carried into the other four.
constexpr double kC1 = 1.8373714492;
constexpr double kC3 = 16.536343043;
constexpr double kC5 = 66.145372172;
constexpr double kC7 = 154.33920173;
constexpr double kC9 = 231.5088026;

// kFeedback[j] multiplies y[j], y[0] being the output 20 samples back. The two leading zeros
// are multiplied like the rest so the sum keeps its order.
constexpr double kFeedback[TSignalIIRFilter20pole::kOrder] = {
    0.0,          0.0,           0.0002430555,  0.0006476892,  -0.0038441267, -0.0108960755, 0.0275798579,
    0.0834484507, -0.1199457043, -0.3797255637, 0.3497539704,  1.1487866655,  -0.756653048,  -2.3452783313,
    1.1896624183, 3.3593793609,  -1.5815220707, -2.9589019833, 1.3215317231,  1.6663067087};

}  // namespace

void TSignalIIRFilter20pole::ProcessBlock(TSamplePair* data, int32_t count) {
  if (count <= 0) return;
  if (count != allocated_samples_) {
    allocated_samples_ = count;
    buffer_.assign(static_cast<size_t>(count), 0.0f);
  }
  const size_t n = static_cast<size_t>(count);
  float* v = buffer_.data();
  RealPart(data, v, n);

  double* x = x_.data();
  double* y = y_.data();
  for (size_t i = 0; i < n; ++i) {
    // Moves both histories one place towards the oldest end and frees slot 20. Copying forwards is
    // valid for this overlap because the destination starts before the source.
    std::copy(x + 1, x + kOrder + 1, x);
    x[20] = v[i] / kIirScale;
    std::copy(y + 1, y + kOrder + 1, y);
    // The numerator is antisymmetric, so samples at equal distance from the middle share one
    // coefficient and enter as a difference. The order inside each bracket carries the sign: 8 *
    // (x[2] - x[18]) is -8 for x[18] and +8 for x[2]. The middle coefficient is 126 - 126 = 0, so
    // x[10] is absent.
    double acc = (x[20] - x[0]) + kC1 * (x[19] - x[1]) + 8 * (x[2] - x[18]) + kC3 * (x[3] - x[17]) +
                 27 * (x[16] - x[4]) + kC5 * (x[15] - x[5]) + 48 * (x[6] - x[14]) + kC7 * (x[7] - x[13]) +
                 42 * (x[12] - x[8]) + kC9 * (x[11] - x[9]);
    // After the shift y[19] is the previous output. y[20] still holds that same value, so the loop
    // stops before it.
    for (int j = 0; j < kOrder; ++j) acc += kFeedback[j] * y[j];
    y[20] = acc;
    // Only the block's copy is narrowed to single precision; the feedback keeps the double in
    // y[20].
    v[i] = static_cast<float>(acc);
  }

  RealToComplex(v, v, data, n);
}

// ---------------------------------------------------------------------------------------------
// TSignal2ChResonator

TSignal2ChResonator::TSignal2ChResonator() {
  sample_rate_ = 44100;
  Redesign();
}

void TSignal2ChResonator::SetLeftFrequency(int32_t hz) { Change(left_frequency_, hz); }
void TSignal2ChResonator::SetLeftQfactor(int32_t q) { Change(left_qfactor_, q); }
void TSignal2ChResonator::SetRightFrequency(int32_t hz) { Change(right_frequency_, hz); }
void TSignal2ChResonator::SetRightQfactor(int32_t q) { Change(right_qfactor_, q); }

// The field is passed by reference because DesignAt reads the settings from the members, so the
// new value must be in place before the design is tried. If the design throws, the old value
// returns and the exception goes on to the caller.
void TSignal2ChResonator::Change(int32_t& field, int32_t value) {
  if (value == field) return;
  const int32_t previous = field;
  field = value;
  try {
    Redesign();
  } catch (...) {
    field = previous;
    throw;
  }
}

void TSignal2ChResonator::DesignAt(int32_t rate, TResonatorCoeffs& left, TResonatorCoeffs& right) const {
  left = DesignResonator(rate, left_frequency_, left_qfactor_).Coeffs;
  right = DesignResonator(rate, right_frequency_, right_qfactor_).Coeffs;
}

// Both designs go into locals first. If the right one throws after the left has succeeded, neither
// stored set has changed and the two still belong together.
void TSignal2ChResonator::Redesign() {
  TResonatorCoeffs left, right;
  DesignAt(sample_rate_, left, right);
  left_ = left;
  right_ = right;
}

void TSignal2ChResonator::SetSampleRate(int32_t rate) {
  // Designed before the rate is passed on, so a rate the resonators cannot use is refused
  // before any stage has seen it.
  TResonatorCoeffs left, right;
  DesignAt(rate, left, right);
  TSignalProcessor::SetSampleRate(rate);
  left_ = left;
  right_ = right;
}

void TSignal2ChResonator::ProcessBlock(TSamplePair* data, int32_t count) {
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  if (count != allocated_samples_) {
    allocated_samples_ = count;
    left_buffer_.assign(n, 0.0f);
    right_buffer_.assign(n, 0.0f);
  }
  RealPart(data, left_buffer_.data(), n);
  // The right channel needs its copy before the resonators run, because RunResonator works in
  // place and would otherwise hand it the left channel's output.
  CopyReal(left_buffer_.data(), right_buffer_.data(), n);
  RunResonator(left_input_, left_output_, left_buffer_.data(), n, left_);
  RunResonator(right_input_, right_output_, right_buffer_.data(), n, right_);
  RealToComplex(left_buffer_.data(), right_buffer_.data(), data, n);
}

}  // namespace pellmark::dsp
