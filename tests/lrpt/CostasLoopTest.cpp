#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "lrpt/CostasLoop.hpp"

namespace pellmark::lrpt {
namespace {

// Clean QPSK points turned by a phase that starts at `phase` and moves `step` radians per
// symbol: after pull-in the loop's output sits on the four points and its frequency is `step`.
TEST(CostasLoop, LocksOntoPhaseAndFrequencyOfCleanSymbols) {
  struct TCase {
    double phase;
    double step;
  };
  for (const TCase c : {TCase{0.3, 0.0}, TCase{-2.0, 0.02}, TCase{1.0, -0.05}}) {
    SCOPED_TRACE(c.step);
    TCostasLoop loop(0.02f);
    std::mt19937 random(1);
    double worst = 0.0;
    for (int k = 0; k < 20000; ++k) {
      const float i = (random() & 1) ? 1.0f : -1.0f;
      const float q = (random() & 1) ? 1.0f : -1.0f;
      const double angle = c.phase + c.step * k;
      const auto z =
          loop.StepQpsk(std::complex<float>(i, q) * std::complex<float>(std::cos(angle), std::sin(angle)));
      if (k > 15000) {
        // Distance from the nearest of the four points, in radians.
        const double off = std::remainder(std::arg(z) - std::numbers::pi / 4, std::numbers::pi / 2);
        worst = std::max(worst, std::abs(off));
      }
    }
    EXPECT_LT(worst, 0.01);
    EXPECT_NEAR(loop.Frequency(), c.step, 1e-4);
  }
}

// Turning samples ahead of the decisions (half a symbol at a time) and correcting on the
// symbols is the same loop as stepping on the symbols: same outputs, same frequency.
TEST(CostasLoop, SplitLoopMatchesTheSymbolLoopAndResetForgetsTheFrequency) {
  TCostasLoop whole(0.01f);
  TCostasLoop split(0.01f);
  std::mt19937 random(2);
  for (int k = 0; k < 5000; ++k) {
    const float i = (random() & 1) ? 1.0f : -1.0f;
    const float q = (random() & 1) ? 1.0f : -1.0f;
    const double angle = 0.7 + 0.03 * k;
    const std::complex<float> x =
        std::complex<float>(i, q) * std::complex<float>(std::cos(angle), std::sin(angle));
    const auto a = whole.StepQpsk(x);
    const auto b = split.Derotate(x, 0.5);
    split.Derotate(x, 0.5);  // the half-symbol sample between decisions
    split.Correct(b);
    ASSERT_NEAR(std::abs(a - b), 0.0, 1e-4) << k;
  }
  EXPECT_NEAR(split.Frequency(), 0.03, 1e-4);
  EXPECT_NEAR(split.Frequency(), whole.Frequency(), 1e-9);
  split.Reset(0.001);
  EXPECT_EQ(split.Frequency(), 0.001);
  EXPECT_EQ(split.Phase(), 0.0);
}

TEST(CostasLoop, BadConfigurationIsRefused) {
  for (const float bandwidth : {0.0f, -0.1f, 0.3f, NAN}) {
    EXPECT_THROW(TCostasLoop{bandwidth}, std::invalid_argument) << bandwidth;
  }
  EXPECT_THROW(TCostasLoop(0.01f, 0.0f), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::lrpt
