#include "lrpt/CostasLoop.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace pellmark::lrpt {
namespace {

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

std::complex<float> Rotor(double phase) {
  return {static_cast<float>(std::cos(phase)), static_cast<float>(-std::sin(phase))};
}

// Keeps the phase small so its precision never decays over a long pass.
double Wrap(double phase) {
  if (phase > std::numbers::pi) return phase - 2.0 * std::numbers::pi;
  if (phase < -std::numbers::pi) return phase + 2.0 * std::numbers::pi;
  return phase;
}

}  // namespace

TCostasLoop::TCostasLoop(float bandwidth, float damping) {
  if (!(bandwidth > 0.0f && bandwidth <= 0.25f)) {
    throw std::invalid_argument("Costas loop: bandwidth must be in (0, 0.25] of the symbol rate");
  }
  if (!(damping > 0.0f && damping <= 4.0f)) {
    throw std::invalid_argument("Costas loop: damping must be in (0, 4]");
  }
  // The usual second-order loop gains for a detector whose slope is about one per radian.
  const double theta = bandwidth / (damping + 1.0 / (4.0 * damping));
  const double d = 1.0 + 2.0 * damping * theta + theta * theta;
  alpha_ = 4.0 * damping * theta / d;
  beta_ = 4.0 * theta * theta / d;
}

void TCostasLoop::Update(double error) {
  frequency_ += beta_ * error;
  phase_ = Wrap(phase_ + alpha_ * error);
}

double TCostasLoop::Error(std::complex<float> z) {
  const float magnitude = std::abs(z);
  // Normalised so the loop gain does not follow the signal level.
  return magnitude > 0.0f ? (z.imag() * Sign(z.real()) - z.real() * Sign(z.imag())) / magnitude : 0.0;
}

std::complex<float> TCostasLoop::StepQpsk(std::complex<float> symbol) {
  const std::complex<float> z = Derotate(symbol, 1.0);
  Correct(z);
  return z;
}

std::complex<float> TCostasLoop::Derotate(std::complex<float> sample, double symbols) {
  const std::complex<float> z = sample * Rotor(phase_);
  phase_ = Wrap(phase_ + frequency_ * symbols);
  return z;
}

void TCostasLoop::Correct(std::complex<float> symbol) { Update(Error(symbol)); }

void TCostasLoop::Reset(double frequency) {
  phase_ = 0.0;
  frequency_ = frequency;
}

}  // namespace pellmark::lrpt
