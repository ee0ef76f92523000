#pragma once
// Filter stages of the signal chain: the windowed-sinc FIR filter and its two-output variant,
// the fixed 20-pole band-pass, and the two-channel resonator. The resonator design and kernel
// they share live in dsp/Resonator.hpp and come with this header.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/Resonator.hpp"
#include "dsp/SignalProcessing.hpp"
#include "dsp/VectorOps.hpp"

namespace pellmark::dsp {

enum class FilterTypes : uint8_t { ftLowPass, ftHighPass, ftBandPass };
using enum FilterTypes;

enum class WindowFuncs : uint8_t {
  wfRectangular,
  wfBartlett,
  wfHann,
  wfHamming,
  wfBlackmanStd,
  wfBlackmanOpt
};
using enum WindowFuncs;

// ---------------------------------------------------------------------------------------------
// Windowed-sinc tap design
//
// Cut-offs are normalised to half the sample rate taken as an integer (Fs div 2: 5512 at
// 11025 Hz, so 1100 Hz is 0.19956, not 1100/5512.5). The taps h[0..L-1] are symmetric about
// h[M], M = L div 2:
//   low pass   h[M] = fp       h[M+-k] =  sin(pi*fp*k) / (pi*k)
//   high pass  h[M] = 1 - fp   h[M+-k] = -sin(pi*fp*k) / (pi*k)
//   band pass  h[M] = fs - fp  h[M+-k] = (sin(pi*fs*k) - sin(pi*fp*k)) / (pi*k)
// with the sines and quotients in double and the taps stored as singles, then multiplied by
// the window. Nothing rescales them: a low pass's gain at 0 Hz is its tap sum, close to 1. A
// low pass ignores the stop frequency.
// ---------------------------------------------------------------------------------------------

using WindowRoutine = void (*)(float* taps, size_t count);
// The routine that applies a window in place; null for wfRectangular, which leaves taps alone.
WindowRoutine WindowRoutineFor(WindowFuncs window);

struct TFirCutoffs {
  float Pass = 0;  // pass frequency / (Fs div 2)
  float Stop = 0;  // stop frequency / (Fs div 2)
};

// Writes taps[0..tap_count-1]. tap_count must be odd and in 1..127 and sample_rate at least 2;
// anything else throws std::invalid_argument naming the value. The stop frequency is used as
// given (raising it above the pass frequency is the caller's business).
TFirCutoffs DesignTaps(FilterTypes type, int32_t pass_freq, int32_t stop_freq, int32_t tap_count,
                       int32_t sample_rate, WindowFuncs window, float* taps);

// ---------------------------------------------------------------------------------------------
// TSignalFIRFilter: filters Re through the designed taps; Im leaves as 0 (the tone detector
// behind it relies on that zero).
//
// Every setter designs the filter again at once, also when the value is unchanged, and a
// design clears the filter history. Between designs the history carries from block to block,
// also across a change of block length, so consecutive blocks filter as one stream.
//   Taps            odd, 1..127: an even value is raised by 1, above 127 becomes 127; a value
//                   that stays below 1 is refused
//   PassFreq        Hz; <= 0 becomes SampleRate div 4, then at most SampleRate div 2, with the
//                   rate of the moment (a later rate change does not clamp again)
//   StopFreq        Hz; the same rule. A design raises a stop below the pass to pass + 1.
//   FilterType, WindowFunction
//   SampleRate      44100 when created; designs again only when the rate changes; below 2 is
//                   refused
// ---------------------------------------------------------------------------------------------
class TSignalFIRFilter : public TSignalProcessor {
 public:
  static constexpr int32_t kMaxTaps = 127;
  using TapSet = std::array<float, FirState::kMaxTaps>;

  TSignalFIRFilter();

  FilterTypes FilterType() const { return filter_type_; }
  void SetFilterType(FilterTypes type);
  int32_t PassFreq() const { return pass_freq_; }
  void SetPassFreq(int32_t hz);
  int32_t StopFreq() const { return stop_freq_; }
  void SetStopFreq(int32_t hz);
  int32_t Taps() const { return taps_; }
  void SetTaps(int32_t count);
  WindowFuncs WindowFunction() const { return window_function_; }
  void SetWindowFunction(WindowFuncs window);

  void SetSampleRate(int32_t rate) override;
  void SetBufferSamples(int32_t count) override;
  void ProcessBlock(TSamplePair* data, int32_t count) override;

  // The tap count SetTaps would store for count; throws when it stays below 1.
  static int32_t AdjustTaps(int32_t count);

  // The cut-offs of the last design, normalised to SampleRate div 2.
  float NormalisedPass() const { return cutoffs_.Pass; }
  float NormalisedStop() const { return cutoffs_.Stop; }

  // Open to the owner of a quad filter: change the taps in place, then ReloadStates. Only the
  // first Taps() entries are used.
  TapSet& TapValues() { return tap_values_; }
  const TapSet& TapValues() const { return tap_values_; }
  TapSet& QuadTapValues() { return quad_tap_values_; }
  const TapSet& QuadTapValues() const { return quad_tap_values_; }
  // Restarts each initialised FIR state from the present tap values with a zero history.
  void ReloadStates();

 protected:
  // Designs TapValues, copies them to QuadTapValues and restarts both states.
  void Design();
  // Steps shared with the quad variant: resize on a new length, filter Re through the first
  // state. Returns false for an empty block.
  bool FilterFirst(TSamplePair* data, int32_t count);

  FirState first_;
  FirState second_;
  std::vector<float> input_;
  std::vector<float> first_output_;
  std::vector<float> second_output_;

 private:
  WindowFuncs window_function_ = wfRectangular;
  FilterTypes filter_type_ = ftLowPass;
  int32_t taps_ = 31;
  int32_t pass_freq_ = 3000;
  int32_t stop_freq_ = 10000;
  TFirCutoffs cutoffs_;
  TapSet tap_values_{};
  TapSet quad_tap_values_{};
};

// ---------------------------------------------------------------------------------------------
// TSignalFIRQuadFilter: the same filter with a second tap set run on the same input, written
// into Im. After a design the two tap sets, and so both outputs, are equal until the owner
// rewrites QuadTapValues. The incoming Im is never read.
// ---------------------------------------------------------------------------------------------
class TSignalFIRQuadFilter : public TSignalFIRFilter {
 public:
  void ProcessBlock(TSamplePair* data, int32_t count) override;
};

// ---------------------------------------------------------------------------------------------
// TSignalIIRFilter20pole: a fixed order-20 band-pass for recordings at 11025 Hz, one direct-form
// difference equation in doubles. Numerator (1 - z^-2)^9 * (1 + C1 z^-1 + z^-2), zeros at 0 Hz,
// 4800 Hz and 5512.5 Hz; gain about 0.73 at 1020 Hz, 1.032 near 1655 Hz, 0.833 at 2400 Hz,
// 0.54 at 3000 Hz and 0.09 at 4000 Hz. No properties; the sample rate is not looked at.
// The histories start at zero and carry over for the stage's whole life. Output in both Re and
// Im; the incoming Im is ignored.
// ---------------------------------------------------------------------------------------------
class TSignalIIRFilter20pole : public TSignalProcessor {
 public:
  static constexpr int32_t kOrder = 20;

  void ProcessBlock(TSamplePair* data, int32_t count) override;

 private:
  // [0] oldest ... [20] newest: scaled inputs and outputs.
  std::array<double, kOrder + 1> x_{};
  std::array<double, kOrder + 1> y_{};
  std::vector<float> buffer_;
};

// ---------------------------------------------------------------------------------------------
// TSignal2ChResonator: runs Re through two independent resonators, "left" into Re and "right"
// into Im (the incoming Im is ignored). Defaults 2125 Hz and 2975 Hz, both Q 7, at 44100 Hz.
// A property setter redesigns only when the value differs from the present one; SetSampleRate
// always redesigns. Nothing clears the histories: a new design takes effect from the next
// sample. Settings that cannot be placed (see DesignResonator) are refused and leave the stage
// as it was.
// ---------------------------------------------------------------------------------------------
class TSignal2ChResonator : public TSignalProcessor {
 public:
  TSignal2ChResonator();

  int32_t LeftFrequency() const { return left_frequency_; }
  void SetLeftFrequency(int32_t hz);
  int32_t LeftQfactor() const { return left_qfactor_; }
  void SetLeftQfactor(int32_t q);
  int32_t RightFrequency() const { return right_frequency_; }
  void SetRightFrequency(int32_t hz);
  int32_t RightQfactor() const { return right_qfactor_; }
  void SetRightQfactor(int32_t q);

  const TResonatorCoeffs& LeftCoeffs() const { return left_; }
  const TResonatorCoeffs& RightCoeffs() const { return right_; }

  // Both resonators designed again from the present settings and sample rate.
  void Redesign();

  void SetSampleRate(int32_t rate) override;
  void ProcessBlock(TSamplePair* data, int32_t count) override;

 private:
  void Change(int32_t& field, int32_t value);
  void DesignAt(int32_t rate, TResonatorCoeffs& left, TResonatorCoeffs& right) const;

  TResonatorHistory left_input_{};
  TResonatorHistory right_input_{};
  TResonatorHistory left_output_{};
  TResonatorHistory right_output_{};
  int32_t left_frequency_ = 2125;
  int32_t left_qfactor_ = 7;
  int32_t right_frequency_ = 2975;
  int32_t right_qfactor_ = 7;
  TResonatorCoeffs left_;
  TResonatorCoeffs right_;
  std::vector<float> left_buffer_;
  std::vector<float> right_buffer_;
};

}  // namespace pellmark::dsp
