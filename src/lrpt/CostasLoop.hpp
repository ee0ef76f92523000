#pragma once
// Carrier phase and frequency tracking on QPSK and OQPSK symbols: a second-order loop (a
// proportional and an integral path) driven by the decision-directed phase error of the four
// points. Units: radians per symbol; `bandwidth` is the loop's noise bandwidth as a share of
// the symbol rate, (0, 0.25]. It keeps the phase and frequency between calls; Reset puts both
// back to the given frequency and phase 0.
//
// The loop leaves the four-fold ambiguity as it finds it: the sync marker downstream resolves it.
#include <complex>

namespace pellmark::lrpt {

class TCostasLoop {
 public:
  // Throws std::invalid_argument when bandwidth or damping is outside its range.
  explicit TCostasLoop(float bandwidth, float damping = 0.707f);

  // One QPSK symbol: returns it derotated and updates the loop.
  std::complex<float> StepQpsk(std::complex<float> symbol);
  // The same loop split in two, for a receiver that turns the samples before the symbol
  // decisions (OQPSK, whose streams only line up once the carrier is off): Derotate turns one
  // sample and advances the phase by `symbols` of the loop's frequency; Correct takes the
  // decision on a symbol made from such samples and updates the loop from its error.
  std::complex<float> Derotate(std::complex<float> sample, double symbols);
  void Correct(std::complex<float> symbol);

  void Reset(double frequency = 0.0);
  double Frequency() const { return frequency_; }  // radians per symbol
  double Phase() const { return phase_; }

 private:
  void Update(double error);
  static double Error(std::complex<float> z);

  double alpha_;
  double beta_;
  double phase_ = 0.0;
  double frequency_ = 0.0;
};

}  // namespace pellmark::lrpt
