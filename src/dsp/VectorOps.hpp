#pragma once
// Vector primitives the stages rest on: plain loops over contiguous arrays that the compiler
// vectorises. A real vector holds singles; a complex vector holds TSamplePair; n counts
// elements. The element-wise routines report no error; callers pass valid sizes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dsp/SamplePair.hpp"

namespace pellmark::dsp {

// Each of n 32-bit integers at buffer replaced, in place, by the single of equal value.
void IntToFloat(void* buffer, size_t n);
float MinValue(const float* x, size_t n);  // n > 0
float MaxValue(const float* x, size_t n);  // n > 0
void Scale(float gain, float* x, size_t n);
void ZeroReal(float* x, size_t n);
void ZeroComplex(TSamplePair* x, size_t n);
void CopyReal(const float* source, float* target, size_t n);
// target[i] = source[i].Re
void RealPart(const TSamplePair* source, float* target, size_t n);
// target[i] = (re[i], im ? im[i] : 0). re and im may be the same array, and either may be
// target's own storage seen as singles (its first n of 2n): the pairs are written from the
// last one down, so an in-place widening works. Any other overlap with target is not allowed.
void RealToComplex(const float* re, const float* im, TSamplePair* target, size_t n);
// re[i] = source[i].Re, im[i] = source[i].Im. re may be source's own storage seen as singles
// (an in-place narrowing); re and im must not overlap each other.
void ComplexToReal(const TSamplePair* source, float* re, float* im, size_t n);
// target[i] *= source[i], complex.
void ComplexMultiply(const TSamplePair* source, TSamplePair* target, size_t n);
// target[i] = re² + im²
void PowerSpectrum(const TSamplePair* source, float* target, size_t n);
void SqrtInPlace(float* x, size_t n);
void AbsInPlace(float* x, size_t n);
void SubtractValue(float value, float* x, size_t n);

// Windows over L taps, n = 0 .. L-1, multiplied in place; L = 1 multiplies by 1. Each weight
// is computed in double and mirrored, so a symmetric tap set stays exactly symmetric. At L = 3
// every Blackman window is 0, 1, 0 whatever alpha (the optimal alpha itself is infinite there).
void WinBartlett(float* taps, size_t L);
void WinHann(float* taps, size_t L);
void WinHamming(float* taps, size_t L);
void WinBlackmanStd(float* taps, size_t L);  // alpha = -0.16
void WinBlackmanOpt(float* taps, size_t L);  // alpha = -0.5 / (1 + cos(2*pi/(L-1)))
void WinBlackman(float* taps, size_t L, double alpha);

// A FIR filter's state: taps and the history of the last inputs, kept across calls, so that
// consecutive blocks are filtered as one stream. y[i] = sum_k taps[k] * x[i-k], k ascending,
// each product exact and summed in double, rounded to single once. Init copies the taps and
// clears the history; a tap count of 0 or above kMaxTaps throws std::invalid_argument. Free
// only marks the state unused (its work buffer is kept for the next Init). Filtering with a
// state that is not Ready throws std::logic_error.
class FirState {
 public:
  static constexpr size_t kMaxTaps = 128;
  FirState() = default;
  void Init(const float* taps, size_t tap_count);
  void Free();
  bool Ready() const { return tap_count_ > 0; }
  size_t TapCount() const { return tap_count_; }
  // source and target may be the same array. The work buffer grows only when the block
  // length or the tap count needs more room; a steady block length allocates nothing.
  void Filter(const float* source, float* target, size_t n);

 private:
  double taps_[kMaxTaps] = {};
  // The last tap_count_-1 inputs followed by the current block, as one linear span, so every
  // output reads its tap_count_ inputs without wrapping.
  std::vector<double> work_;
  size_t tap_count_ = 0;
};

// Unbiased autocorrelation (type 2): r[k] = (1/(n-k)) * sum_{i=0}^{n-k-1} x[i]*x[i+k], for lags
// 0 .. lags-1, summed in double; lags from n on give 0. For n = 0 the estimate is undefined and
// all lags give 0: a caller that must raise there tests n itself.
void AutoCorrDirect(const float* x, size_t n, float* r, size_t lags);

// The same by transform on FFTW, in double precision, agreeing with the direct sum to single
// precision. Plans and work buffers are cached per transform length, so repeated calls of the
// same size allocate nothing. FFTW's planner is not thread-safe: keep every AutoCorrelator of
// the process on one thread.
class AutoCorrelator {
 public:
  AutoCorrelator();
  ~AutoCorrelator();
  AutoCorrelator(const AutoCorrelator&) = delete;
  AutoCorrelator& operator=(const AutoCorrelator&) = delete;
  void Compute(const float* x, size_t n, float* r, size_t lags);

 private:
  struct Plan;
  std::map<size_t, std::unique_ptr<Plan>> plans_;
};

// Complex doubles by value, as the resonator design uses them.
struct TDoubleComplex {
  double re;
  double im;
};
TDoubleComplex ComplexAdd(TDoubleComplex a, TDoubleComplex b);
TDoubleComplex ComplexSub(TDoubleComplex a, TDoubleComplex b);
TDoubleComplex ComplexMpy(TDoubleComplex a, TDoubleComplex b);
// a * conj(b) / |b|^2; throws pellmark::core::EZeroDivide when |b|^2 is 0.
TDoubleComplex ComplexDiv(TDoubleComplex a, TDoubleComplex b);

}  // namespace pellmark::dsp
