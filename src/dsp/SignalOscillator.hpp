#pragma once
// The phasor generator behind the tone detector, and the table it reads.
//
// PhasorTable walks the unit circle clockwise in 32768 steps at 0.99995 of unit length:
// entry k = (0.99995 cos(2 pi k / 32768), -0.99995 sin(2 pi k / 32768)) as singles, except the
// four quarter points, which hold exact unit values (1, 0), (0, -1), (-1, 0), (0, 1). It is
// built once, on first use, and is read-only afterwards.
//
// TSignalOscillator is a stage class that is never linked into a chain: its owner asks it for
// one block of phasors at a time with Generate and sets its rate directly. Its ProcessBlock is
// the base's, which does nothing. The phase is a 30-bit accumulator in units of 2^-30 turn;
// the table index is its top 15 bits, without interpolation, so no trigonometric function is
// called per sample. The step, 2^30 * Frequency / SampleRate rounded to nearest (ties to even),
// is worked out at every Generate, so a new frequency takes effect at the next block and the
// phase carries on from where it stood, without a jump. A negative frequency walks the circle
// the other way.
#include <array>
#include <cstdint>
#include <vector>

#include "dsp/SignalProcessing.hpp"

namespace pellmark::dsp {

inline constexpr int32_t kPhasorTableLength = 32768;
using TPhasorTable = std::array<TSamplePair, kPhasorTableLength>;

const TPhasorTable& PhasorTable();

class TSignalOscillator : public TSignalProcessor {
 public:
  // Only the low 30 bits of the accumulator are ever set.
  static constexpr uint32_t kPhaseMask = (uint32_t{1} << 30) - 1;

  TSignalOscillator() = default;

  float Frequency() const { return frequency_; }
  // Stores the value only; the step follows at the next Generate.
  void SetFrequency(float hz) {
    if (hz != frequency_) frequency_ = hz;
  }

  float Phase() const { return phase_; }
  // Radians. The value is wrapped into [-pi, pi), stored, and the accumulator advances by the
  // wrapped value as a fraction of a turn (rounded to a whole 2^-30 turn). Writing the value
  // already held does nothing.
  void SetPhase(float radians);

  uint32_t PhaseAccumulator() const { return phase_accumulator_; }

  // 2^30 * Frequency / SampleRate, rounded. Throws core::EZeroDivide while SampleRate is 0, and
  // std::out_of_range when the step does not fit 32 bits.
  int32_t Step() const;

  // The next count phasors; the pointer is valid until the next Generate. The buffer is
  // reallocated only when count changes. Throws as Step does, before anything moves.
  const TSamplePair* Generate(int32_t count);

 private:
  float frequency_ = 0;
  float phase_ = 0;
  uint32_t phase_accumulator_ = 0;
  std::vector<TSamplePair> buffer_;
};

}  // namespace pellmark::dsp
