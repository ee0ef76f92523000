/*
 * Checks a table-driven oscillator from the outside: the table of phasors first, then the step
 * derived from frequency and sample rate, then the pairs that Generate looks up while a 30-bit
 * accumulator advances by that step. The expected pairs are recomputed here with the same integer
 * arithmetic, so those comparisons are exact. The later tests follow the accumulator through a
 * frequency change, a written phase and a Generate that fails for lack of a sample rate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "core/Errors.hpp"
#include "dsp/SignalOscillator.hpp"

namespace pellmark::dsp {
namespace {

using ::testing::HasSubstr;
constexpr double kPi = std::numbers::pi;
constexpr uint32_t kMask = TSignalOscillator::kPhaseMask;

TEST(PhasorTable, QuarterPointsAreExactAndTheRestWalksClockwiseAtTheRadius) {
  const TPhasorTable& table = PhasorTable();
  EXPECT_EQ(table[0].Re, 1.0f);
  EXPECT_EQ(table[0].Im, 0.0f);
  EXPECT_EQ(table[8192].Re, 0.0f);
  EXPECT_EQ(table[8192].Im, -1.0f);
  EXPECT_EQ(table[16384].Re, -1.0f);
  EXPECT_EQ(table[16384].Im, 0.0f);
  EXPECT_EQ(table[24576].Re, 0.0f);
  EXPECT_EQ(table[24576].Im, 1.0f);
  EXPECT_NEAR(table[4096].Re, 0.70707, 1e-5);
  EXPECT_NEAR(table[4096].Im, -0.70707, 1e-5);

  for (int32_t k = 0; k < kPhasorTableLength; ++k) {
    // The four quarter points hold exact 1, 0 and -1, while the other entries lie on a circle of
    // radius 0.99995, so the formula below does not describe them.
    if (k % 8192 == 0) continue;
    const double angle = 2 * kPi * k / kPhasorTableLength;
    ASSERT_EQ(table[k].Re, static_cast<float>(0.99995 * std::cos(angle))) << k;
    ASSERT_EQ(table[k].Im, static_cast<float>(-0.99995 * std::sin(angle))) << k;
  }
}

TEST(SignalOscillator, StepIsRoundedToNearestWithTiesToEven) {
  struct Case {
    float frequency;
    int32_t rate;
    int32_t step;
  };
  // The step is frequency / rate * 2^30: 441 / 11025 is 0.04, which gives 42949672.96 and so
  // 42949673. A rate of 2^30 makes the step equal the frequency, which puts 1.5 and 2.5 exactly on
  // a tie.
  const Case cases[] = {
      {256, 11025, 24932236},          // .457 rounds down
      {441, 11025, 42949673},          // .96 rounds up
      {832, 11025, 81029768},          // .487 rounds down
      {1.5f, 1 << 30, 2},              // ties go to the even neighbour
      {2.5f, 1 << 30, 2},              //
      {-1.5f, 1 << 30, -2},            //
      {11025, 22050, 1 << 29},         // half a turn
      {-2756.25f, 11025, -(1 << 28)},  // a negative step walks backwards
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    TSignalOscillator osc;
    osc.SetSampleRate(c.rate);
    osc.SetFrequency(c.frequency);
    EXPECT_EQ(osc.Step(), c.step);
  }
}

TEST(SignalOscillator, GenerateIndexesTheTopFifteenOfThirtyPhaseBits) {
  TSignalOscillator osc;
  osc.SetSampleRate(11025);
  osc.SetFrequency(-1234.5f);
  // A negative step becomes its value modulo 2^32; as 2^30 divides 2^32, adding it and masking
  // still walks backwards by the right amount.
  const uint32_t step = static_cast<uint32_t>(osc.Step());
  const TSamplePair* p = osc.Generate(5000);
  uint32_t phase = 0;
  for (int i = 0; i < 5000; ++i) {
    const TSamplePair& expected = PhasorTable()[phase >> 15];
    ASSERT_EQ(p[i].Re, expected.Re) << i;
    ASSERT_EQ(p[i].Im, expected.Im) << i;
    phase = (phase + step) & kMask;
  }
  EXPECT_EQ(osc.PhaseAccumulator(), phase);
}

TEST(SignalOscillator, ANewFrequencyContinuesFromThePhaseReached) {
  TSignalOscillator split, whole;
  split.SetSampleRate(11025);
  whole.SetSampleRate(11025);
  split.SetFrequency(1200);
  split.Generate(333);
  const uint32_t reached = split.PhaseAccumulator();
  EXPECT_EQ(reached, (333u * static_cast<uint32_t>(split.Step())) & kMask);

  split.SetFrequency(840);
  EXPECT_EQ(split.PhaseAccumulator(), reached);  // writing the frequency moves nothing
  const TSamplePair* p = split.Generate(100);
  const uint32_t step = static_cast<uint32_t>(split.Step());
  for (uint32_t i = 0; i < 100; ++i) {
    const TSamplePair& expected = PhasorTable()[((reached + i * step) & kMask) >> 15];
    ASSERT_EQ(p[i].Re, expected.Re) << i;
    ASSERT_EQ(p[i].Im, expected.Im) << i;
  }
}

// Radians in singles are never an exact fraction of a turn, so the accumulator is expected
// within a few units of 2^-30 turn.
TEST(SignalOscillator, PhaseIsWrappedAndAdvancesTheAccumulator) {
  constexpr double kQuarter = 1 << 28;
  // Reads the upper half of the accumulator as negative turns, so 2^30 - 1 becomes -1 and a result
  // just below 0 stays near 0 for the tolerance checks.
  const auto turns = [](uint32_t a) { return a > kMask / 2 ? double(a) - (kMask + 1.0) : double(a); };
  TSignalOscillator osc;
  osc.SetPhase(static_cast<float>(kPi / 2));
  EXPECT_NEAR(turns(osc.PhaseAccumulator()), kQuarter, 16);
  EXPECT_FLOAT_EQ(osc.Phase(), static_cast<float>(kPi / 2));

  // 3/2 pi wraps to -pi/2: back by a quarter turn, to about 0.
  osc.SetPhase(static_cast<float>(3 * kPi / 2));
  // The wrapped value is itself the advance, not its distance from the old phase: a quarter turn
  // plus minus a quarter gives 0, whereas the distance of minus half a turn would give minus a
  // quarter.
  EXPECT_NEAR(osc.Phase(), -kPi / 2, 1e-6);
  EXPECT_NEAR(turns(osc.PhaseAccumulator()), 0, 16);

  // The value held already: nothing happens.
  const uint32_t reached = osc.PhaseAccumulator();
  osc.SetPhase(osc.Phase());
  EXPECT_EQ(osc.PhaseAccumulator(), reached);

  // Several turns below -pi: wrapped to -pi/2, another quarter turn back.
  osc.SetPhase(static_cast<float>(-kPi / 2 - 2 * kPi * 3));
  EXPECT_NEAR(osc.Phase(), -kPi / 2, 1e-5);
  EXPECT_NEAR(turns(osc.PhaseAccumulator()), -kQuarter, 512);  // a single near 20 rad is coarser
  EXPECT_THROW(osc.SetPhase(NAN), std::invalid_argument);
}

TEST(SignalOscillator, GenerateWithoutASampleRateRaisesTheDivisionError) {
  TSignalOscillator osc;
  osc.SetFrequency(256);
  try {
    osc.Generate(10);
    // Not FAIL, which would return from the test and skip the accumulator check after the handler.
    ADD_FAILURE() << "generated";
  } catch (const core::EZeroDivide& e) {
    EXPECT_THAT(e.what(), HasSubstr("sample rate is 0"));
  }
  EXPECT_EQ(osc.PhaseAccumulator(), 0u);
}

}  // namespace
}  // namespace pellmark::dsp
