#pragma once
// Two-pole, two-zero resonator: design and kernel.
//
// A second-order band-pass with its zeros fixed at 0 Hz and at half the sample rate, and its
// poles placed (radius from Q, angle by bisection) so that the response at the wanted
// frequency has gain 1 and phase 0:
//
//   y[n] = (x[n] - x[n-2]) / G + B*y[n-1] + A*y[n-2],   A = -r^2, B = 2*r*cos(w)
//
// The design works on polynomials with double complex coefficients in ascending powers
// (p[0] + p[1]*x + ... + p[n]*x^n). The kernel keeps its histories in doubles; only the values
// it hands back are singles. The stages that run a resonator own its histories and its
// coefficients; the functions here keep nothing between calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/VectorOps.hpp"

namespace pellmark::dsp {

TDoubleComplex MakeComplex(double re, double im);
// (cos theta, sin theta)
TDoubleComplex UnitPhasor(double theta);
TDoubleComplex Conjugate(TDoubleComplex z);

// p (degree p.size()-1, top coefficient zero on entry) replaced in place by p*(x - z).
void MultiplyByRoot(TDoubleComplex z, std::span<TDoubleComplex> p);
// The first roots.size()+1 coefficients of p set to the monic polynomial with those roots.
// p must hold at least roots.size()+1 coefficients.
void ExpandRoots(std::span<const TDoubleComplex> roots, std::span<TDoubleComplex> p);
// p(z), Horner from the top coefficient down; p holds degree+1 coefficients.
TDoubleComplex EvalPoly(std::span<const TDoubleComplex> p, TDoubleComplex z);
// a(z) / b(z)
TDoubleComplex EvalRatio(std::span<const TDoubleComplex> a, std::span<const TDoubleComplex> b,
                         TDoubleComplex z);

// Gain divisor G and the feedback coefficients A (y[n-2]) and B (y[n-1]).
struct TResonatorCoeffs {
  double G = 1.0;
  double A = 0.0;
  double B = 0.0;
};

struct TResonatorDesign {
  TResonatorCoeffs Coeffs;
  int32_t Steps = 0;       // bisection steps taken, at most kResonatorMaxSteps
  bool Converged = false;  // |im H / re H| fell below the tolerance
};

inline constexpr int32_t kResonatorMaxSteps = 50;

// Places the resonator for frequency (Hz) and Q at sample_rate (Hz). The bisection starts with
// the poles at the wanted frequency itself and halves the bracket [0, pi] of pole angles until
// the phase at the wanted frequency is within 1e-12 of zero. When it never gets there (very
// near 0 Hz or half the sample rate, or a very high Q at a very low frequency) it stops after
// kResonatorMaxSteps and the last step's values stand. Settings that cannot be placed at all
// (sample_rate <= 0, frequency <= 0, frequency >= sample_rate/2, q <= 0) throw
// std::invalid_argument naming the value.
TResonatorDesign DesignResonator(int32_t sample_rate, double frequency, double q);

// [0] oldest ... [2] newest. Zero for a new resonator.
using TResonatorHistory = std::array<double, 3>;

// Runs v[0..n-1] in place through the resonator, advancing both histories, so consecutive
// calls filter one stream.
void RunResonator(TResonatorHistory& input, TResonatorHistory& output, float* v, size_t n,
                  const TResonatorCoeffs& c);

}  // namespace pellmark::dsp
