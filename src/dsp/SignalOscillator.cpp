/*
 * Produces blocks of phasors by stepping a 30-bit phase accumulator through a cosine and sine
 * table that is built on first use. Generate takes its step from Step, looks up one table entry
 * per sample and stores the accumulator again, so successive blocks join without a break. SetPhase
 * shifts that same accumulator between blocks.
 */
#include "dsp/SignalOscillator.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/Errors.hpp"
#include "core/Rounding.hpp"

namespace pellmark::dsp {

namespace {

constexpr long double kTwoPi = 2.0L * std::numbers::pi_v<long double>;
constexpr long double kTurn = 0x1p30L;  // accumulator units per turn

TPhasorTable BuildPhasorTable() {
  TPhasorTable table{};
  constexpr double kRadius = 0.99995;
  // The negated sine makes rising k turn clockwise, so a positive frequency gives a phasor of the
  // form exp(-j angle).
  for (int32_t k = 0; k < kPhasorTableLength; ++k) {
    const double angle = 2.0 * std::numbers::pi * k / kPhasorTableLength;
    table[k] = {static_cast<float>(kRadius * std::cos(angle)),
                static_cast<float>(-kRadius * std::sin(angle))};
  }
  // The quarter points are exact, so a tone at a quarter of the sample rate mixes without
  // the radius's loss of 0.005 %.
  table[0] = {1.0f, 0.0f};
  table[kPhasorTableLength / 4] = {0.0f, -1.0f};
  table[kPhasorTableLength / 2] = {-1.0f, 0.0f};
  table[3 * kPhasorTableLength / 4] = {0.0f, 1.0f};
  return table;
}

}  // namespace

const TPhasorTable& PhasorTable() {
  static const TPhasorTable table = BuildPhasorTable();
  return table;
}

// The phase is added to the accumulator, not assigned: pi / 2 moves it on by about 2^28 units, or
// 8192 table entries.
void TSignalOscillator::SetPhase(float radians) {
  if (radians == phase_) return;
  if (!std::isfinite(radians)) {
    throw std::invalid_argument("oscillator: phase must be a finite number of radians");
  }
  constexpr long double kPi = std::numbers::pi_v<long double>;
  long double x = radians;
  // Whole turns first, so a large value does not take millions of steps.
  if (std::fabs(x) >= 1024 * kTwoPi) x = std::fmod(x, kTwoPi);
  while (x >= kPi) x -= kTwoPi;
  while (x < -kPi) x += kTwoPi;
  phase_ = static_cast<float>(x);
  const int64_t advance = core::RoundToEven(x * kTurn / kTwoPi);
  // A negative advance wraps modulo 2^32 in the cast. As 2^30 divides 2^32, the mask still leaves
  // the right position within the turn.
  phase_accumulator_ = (phase_accumulator_ + static_cast<uint32_t>(advance)) & kPhaseMask;
}

int32_t TSignalOscillator::Step() const {
  if (sample_rate_ == 0) throw core::EZeroDivide("oscillator step (sample rate is 0)");
  return core::RoundToEven32(kTurn * static_cast<long double>(frequency_) / sample_rate_);
}

const TSamplePair* TSignalOscillator::Generate(int32_t count) {
  // The step is fetched first, so a zero rate throws before the buffer or phase changes. A
  // negative step becomes its unsigned wrap and walks the table backwards.
  const uint32_t step = static_cast<uint32_t>(Step());
  if (count < 0) throw std::invalid_argument("oscillator: negative block length " + std::to_string(count));
  if (static_cast<size_t>(count) != buffer_.size()) buffer_.assign(static_cast<size_t>(count), TSamplePair{});
  const TPhasorTable& table = PhasorTable();
  uint32_t phase = phase_accumulator_;
  TSamplePair* out = buffer_.data();
  for (int32_t i = 0; i < count; ++i) {
    // Dropping 15 of the 30 bits leaves an index of 0 to 32767, so no bounds check is needed. At a
    // quarter of the sample rate the step is 2^28 and the index moves by 8192.
    out[i] = table[phase >> 15];
    phase = (phase + step) & kPhaseMask;
  }
  phase_accumulator_ = phase;
  return out;
}

}  // namespace pellmark::dsp
