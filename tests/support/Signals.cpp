/*
 * Makes input for signal stages and compares their output. RunInBlocks overwrites its data with
 * the result, so a comparison of two block splits needs a copy of the input for each, and
 * ExpectSameBlocks then checks the two results.
 */
#include "support/Signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace pellmark::test {

std::vector<dsp::TSamplePair> Noise(size_t n, unsigned seed, size_t zero_every) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-20000.0f, 20000.0f);
  std::vector<dsp::TSamplePair> block(n);
  for (size_t i = 0; i < n; ++i) {
    // With zero_every 3, Re is zero at 0, 3, 6 and so on. The skipped draws shift the values after
    // them, so the same seed gives other noise than without zeros.
    block[i].Re = zero_every > 0 && i % zero_every == 0 ? 0.0f : dist(gen);
    block[i].Im = dist(gen);
  }
  return block;
}

namespace {

std::vector<dsp::TSamplePair> Wave(double (*shape)(double), double hz, int32_t rate, size_t n,
                                   double amplitude, float im) {
  std::vector<dsp::TSamplePair> block(n);
  for (size_t i = 0; i < n; ++i) {
    block[i] = {static_cast<float>(amplitude * shape(2 * std::numbers::pi * hz * i / rate)), im};
  }
  return block;
}

}  // namespace

std::vector<dsp::TSamplePair> SineWave(double hz, int32_t rate, size_t n, double amplitude, float im) {
  return Wave([](double x) { return std::sin(x); }, hz, rate, n, amplitude, im);
}

std::vector<dsp::TSamplePair> CosineWave(double hz, int32_t rate, size_t n, double amplitude, float im) {
  return Wave([](double x) { return std::cos(x); }, hz, rate, n, amplitude, im);
}

void RunInBlocks(dsp::TSignalProcessor& stage, std::vector<dsp::TSamplePair>& data,
                 std::vector<int32_t> sizes) {
  size_t at = 0;
  for (size_t k = 0; at < data.size(); ++k) {
    // Ten pairs with sizes {3, 4} go in as 3, 4, 3. sizes must not be empty, for the modulo, nor
    // all zeros, or at would not advance.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(sizes[k % sizes.size()], data.size() - at));
    stage.ProcessBlock(data.data() + at, count);
    at += count;
  }
}

void ExpectSameBlocks(const std::vector<dsp::TSamplePair>& a, const std::vector<dsp::TSamplePair>& b) {
  // Guards the indexing of b below; a failed ASSERT leaves this function only, not the calling
  // test.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].Re, b[i].Re) << "Re at " << i;
    ASSERT_EQ(a[i].Im, b[i].Im) << "Im at " << i;
  }
}

}  // namespace pellmark::test
