#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "decoder/EnvelopeResampler.hpp"

namespace pellmark::decoder {
namespace {

// A 2400 Hz carrier at 11025 Hz whose amplitude steps from a to b at sample `step`.
std::vector<float> Carrier(size_t n, float a, float b, size_t step, double rate = 11025) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = (i < step ? a : b) * static_cast<float>(std::sin(2 * std::numbers::pi * 2400 * i / rate + 0.3));
  }
  return x;
}

std::vector<float> Envelope(const std::vector<float>& x, size_t block, double input_rate = 11025) {
  TEnvelopeResampler r(input_rate, 4160, 2400, 2000);
  std::vector<float> out;
  for (size_t at = 0; at < x.size(); at += block) r.Push(x.data() + at, std::min(block, x.size() - at), out);
  r.Finish(out);
  return out;
}

TEST(EnvelopeResampler, GivesTheCarriersAmplitudeAtTheOutputRate) {
  const std::vector<float> x = Carrier(11025 * 2, 0.25f, 0.75f, 11025);
  const std::vector<float> e = Envelope(x, x.size());
  // One output per 11025/4160 inputs, up to the last input sample.
  EXPECT_EQ(e.size(), static_cast<size_t>(std::floor((x.size() - 1) * 4160.0 / 11025)) + 1);
  for (size_t k = 100; k < 4000; ++k) ASSERT_NEAR(e[k], 0.25f, 0.003f) << k;
  for (size_t k = 4300; k < e.size() - 100; ++k) ASSERT_NEAR(e[k], 0.75f, 0.003f) << k;
  // The step lands where it was: at 4160 outputs, within a sample.
  size_t half = 0;
  while (e[half] < 0.5f) ++half;
  EXPECT_NEAR(static_cast<double>(half), 4160.0, 1.0);
}

TEST(EnvelopeResampler, GivesTheSameOutputHoweverTheInputIsCut) {
  const std::vector<float> x = Carrier(30011, 0.2f, 0.9f, 12345);
  const std::vector<float> whole = Envelope(x, x.size());
  for (size_t block : {1u, 7u, 64u, 4096u}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(Envelope(x, block), whole);
  }
}

TEST(EnvelopeResampler, HonoursTheTrueInputRate) {
  // A recording whose card really sampled at 11000 Hz: the step at 1 s of true time sits at
  // 11000 samples and must come out at 4160 envelope samples, not 4160 * 11000 / 11025.
  const std::vector<float> x = Carrier(22000, 0.2f, 0.8f, 11000, 11000);
  const std::vector<float> e = Envelope(x, 5000, 11000);
  size_t half = 0;
  while (e[half] < 0.5f) ++half;
  EXPECT_NEAR(static_cast<double>(half), 4160.0, 1.0);
}

TEST(EnvelopeResampler, RefusesRatesThatCannotCarryTheBand) {
  EXPECT_THROW(TEnvelopeResampler(0, 4160, 2400, 2000), std::invalid_argument);
  EXPECT_THROW(TEnvelopeResampler(8000, 4160, 2400, 2000), std::invalid_argument);  // 4400 Hz > 4000 Hz
  EXPECT_THROW(TEnvelopeResampler(11025, 22050, 2400, 2000), std::invalid_argument);
  EXPECT_NO_THROW(TEnvelopeResampler(48000, 4160, 2400, 2000));
}

}  // namespace
}  // namespace pellmark::decoder
