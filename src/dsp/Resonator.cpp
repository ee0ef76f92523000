/*
 * Designs a band-pass resonator and runs it over blocks of samples. DesignResonator checks its
 * settings, expands the fixed zeros and a trial pole pair into polynomials, and evaluates their
 * ratio at the wanted frequency until the phase there is close enough to zero or the steps run
 * out. The gain found at that point becomes the divisor G that RunResonator applies to its input.
 * The caller carries both histories and the coefficients from one block to the next.
 */
#include "dsp/Resonator.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace pellmark::dsp {

namespace {

// Shortest text that reads back as the same double, independent of the locale.
std::string Text(double value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

[[noreturn]] void Refuse(const std::string& what) { throw std::invalid_argument("resonator: " + what); }

void CheckPlaceable(int32_t sample_rate, double frequency, double q) {
  if (sample_rate <= 0) Refuse("sample rate " + std::to_string(sample_rate) + " Hz is not above 0");
  // Written as a negated comparison so that a NaN is refused too; the checks against nyquist and
  // on Q do the same.
  if (!(frequency > 0)) Refuse("frequency " + Text(frequency) + " Hz is not above 0");
  const double nyquist = sample_rate / 2.0;
  if (!(frequency < nyquist)) {
    Refuse("frequency " + Text(frequency) + " Hz is not below half the sample rate (" + Text(nyquist) +
           " Hz)");
  }
  if (!(q > 0)) Refuse("Q " + Text(q) + " is not above 0");
}

}  // namespace

TDoubleComplex MakeComplex(double re, double im) { return TDoubleComplex{re, im}; }

TDoubleComplex UnitPhasor(double theta) { return TDoubleComplex{std::cos(theta), std::sin(theta)}; }

TDoubleComplex Conjugate(TDoubleComplex z) { return TDoubleComplex{z.re, -z.im}; }

void MultiplyByRoot(TDoubleComplex z, std::span<TDoubleComplex> p) {
  const TDoubleComplex w = ComplexSub(MakeComplex(0, 0), z);
  // Runs from the top down because p[k] needs the old p[k - 1]. Starting from 1, the roots 1 and
  // -1 give the coefficients (-1, 1, 0), then (-1, 0, 1), which is x^2 - 1.
  for (size_t k = p.size() - 1; k >= 1; --k) p[k] = ComplexAdd(ComplexMpy(w, p[k]), p[k - 1]);
  p[0] = ComplexMpy(w, p[0]);
}

void ExpandRoots(std::span<const TDoubleComplex> roots, std::span<TDoubleComplex> p) {
  const size_t n = roots.size();
  std::span<TDoubleComplex> poly = p.first(n + 1);
  poly[0] = MakeComplex(1, 0);
  for (size_t k = 1; k <= n; ++k) poly[k] = MakeComplex(0, 0);
  for (const TDoubleComplex& root : roots) MultiplyByRoot(root, poly);
}

TDoubleComplex EvalPoly(std::span<const TDoubleComplex> p, TDoubleComplex z) {
  TDoubleComplex acc = MakeComplex(0, 0);
  for (size_t k = p.size(); k-- > 0;) acc = ComplexAdd(ComplexMpy(acc, z), p[k]);
  return acc;
}

TDoubleComplex EvalRatio(std::span<const TDoubleComplex> a, std::span<const TDoubleComplex> b,
                         TDoubleComplex z) {
  const TDoubleComplex denominator = EvalPoly(b, z);
  const TDoubleComplex numerator = EvalPoly(a, z);
  return ComplexDiv(numerator, denominator);
}

TResonatorDesign DesignResonator(int32_t sample_rate, double frequency, double q) {
  CheckPlaceable(sample_rate, frequency, q);
  constexpr double kPi = std::numbers::pi;

  const double f0 = frequency / sample_rate;
  const double w0 = 2 * kPi * f0;
  const TDoubleComplex z0 = UnitPhasor(w0);

  const TDoubleComplex zeros[2] = {MakeComplex(1, 0), ComplexSub(MakeComplex(0, 0), MakeComplex(1, 0))};
  TDoubleComplex numerator[3];
  ExpandRoots(zeros, numerator);

  // A higher Q puts the poles nearer the unit circle: at a quarter of the sample rate, Q 10 gives
  // exp(-0.0785), about 0.925.
  const double r = std::exp(-w0 / (2 * q));

  // Bisection on the pole angle for zero phase at f; the zeros at +-1 pull the answer slightly
  // away from w0, so the first try at w0 itself is rarely the last.
  double lo = 0;
  double hi = kPi;
  double w = w0;
  TResonatorDesign design;
  TDoubleComplex denominator[3];
  TDoubleComplex h{};
  while (design.Steps < kResonatorMaxSteps && !design.Converged) {
    const TDoubleComplex pole = ComplexMpy(MakeComplex(r, 0), UnitPhasor(w));
    const TDoubleComplex poles[2] = {pole, Conjugate(pole)};
    ExpandRoots(poles, denominator);
    h = EvalRatio(numerator, denominator, z0);
    // The tangent of the phase: its sign picks the half of the bracket to keep, and no arctangent
    // is needed.
    const double g = h.im / h.re;
    // A NaN phase counts as "not above": the bracket moves up.
    if (g > 0) {
      hi = w;
    } else {
      lo = w;
    }
    design.Converged = std::fabs(g) < 1e-12;
    w = (lo + hi) * 0.5;
    ++design.Steps;
  }
  // From the last pole pair tried, not from the mid-point formed after it.
  design.Coeffs.G = h.re;
  // The denominator is r^2 - 2*r*cos(w)*x + x^2 in ascending order, and moving its lower terms to
  // the feedback side flips their signs. With r = 0.9 and w = pi/2, A is -0.81 and B is 0.
  design.Coeffs.A = -denominator[0].re;
  design.Coeffs.B = -denominator[1].re;
  return design;
}

void RunResonator(TResonatorHistory& input, TResonatorHistory& output, float* v, size_t n,
                  const TResonatorCoeffs& c) {
  TResonatorHistory x = input;
  TResonatorHistory y = output;
  for (size_t i = 0; i < n; ++i) {
    x[0] = x[1];
    x[1] = x[2];
    // Scaled before it is stored, so the history holds inputs already divided by G.
    x[2] = v[i] / c.G;
    y[0] = y[1];
    y[1] = y[2];
    y[2] = (x[2] - x[0]) + c.A * y[0] + c.B * y[1];
    v[i] = static_cast<float>(y[2]);
  }
  input = x;
  output = y;
}

}  // namespace pellmark::dsp
