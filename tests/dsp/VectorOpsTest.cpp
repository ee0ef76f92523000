/*
 * Compares the vector routines with plain scalar definitions written out beside them: in-place
 * arithmetic, conversions and complex pairs, then windows, a streaming FIR filter, autocorrelation
 * and complex doubles. Where the scalar result can be reproduced the tests demand equality; the
 * window weights and the transform autocorrelation get a tolerance. Many inputs have lengths that
 * leave a remainder after whole chunks. The FIR tests push a signal through one state in blocks
 * and compare with a convolution over the whole signal, since the state must carry its past from
 * one call to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "dsp/VectorOps.hpp"

namespace pellmark::dsp {
namespace {

// 19 values: two whole chunks of the vectorised loops plus a remainder, with the extremes in
// different places.
const std::vector<float> kValues = {-3.0f, 1.5f,  0.0f,  4.0f,  -0.25f, 2.0f, 7.0f,   -8.0f, 9.5f,  1.0f,
                                    0.75f, -6.5f, 3.25f, 12.0f, -1.0f,  5.5f, -2.75f, 0.5f,  -11.0f};

// A fixed seed repeats the same signal on every run, so a failure can be reproduced. The offset
// gives the signal a mean that is not zero.
std::vector<float> RandomSignal(size_t n, unsigned seed, float offset = 0.0f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-20000.0f, 20000.0f);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen) + offset;
  return x;
}

TEST(VectorOps, InPlaceRoutinesMatchTheirScalarDefinition) {
  struct Case {
    const char* name;
    std::function<void(float*, size_t)> apply;
    std::function<float(float)> expected;
  };
  const std::vector<Case> cases = {
      {"Scale", [](float* x, size_t n) { Scale(2.5f, x, n); }, [](float v) { return v * 2.5f; }},
      {"SubtractValue", [](float* x, size_t n) { SubtractValue(1.25f, x, n); },
       [](float v) { return v - 1.25f; }},
      {"AbsInPlace", AbsInPlace, [](float v) { return std::fabs(v); }},
      {"ZeroReal", ZeroReal, [](float) { return 0.0f; }},
  };
  for (const Case& c : cases) {
    // Zero length, less than one chunk, and two chunks plus three; the check covers elements past
    // n as well, which must keep their old values.
    for (size_t n : {size_t{0}, size_t{5}, kValues.size()}) {
      std::vector<float> x = kValues;
      c.apply(x.data(), n);
      for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i], i < n ? c.expected(kValues[i]) : kValues[i]) << c.name << " n=" << n << " i=" << i;
      }
    }
  }

  // Ten values make one chunk and a remainder, from 0 to close to the largest float; equality
  // demands fully rounded roots, not an estimate.
  std::vector<float> roots = {0.0f, 1.0f, 2.0f, 9.0f, 1e-30f, 3e38f, 0.5f, 16.0f, 10.0f, 1e6f};
  std::vector<float> expected = roots;
  for (float& v : expected) v = std::sqrt(v);
  SqrtInPlace(roots.data(), roots.size());
  EXPECT_EQ(roots, expected);
}

TEST(VectorOps, MinAndMaxFindTheExtremeWhereverItIs) {
  // The extreme at the first element, inside a whole chunk and in the remainder.
  for (size_t at : {size_t{0}, size_t{6}, size_t{17}}) {
    // A fresh copy each time, so the planted extreme is the only one; index 17 lies behind the 16
    // values of the whole chunks.
    std::vector<float> x = kValues;
    x[at] = -100.0f;
    EXPECT_EQ(MinValue(x.data(), x.size()), -100.0f) << "at " << at;
    x[at] = 100.0f;
    EXPECT_EQ(MaxValue(x.data(), x.size()), 100.0f) << "at " << at;
  }
  EXPECT_EQ(MinValue(kValues.data(), 1), -3.0f);
  EXPECT_EQ(MaxValue(kValues.data(), 3), 1.5f);
}

TEST(VectorOps, IntToFloatConvertsInPlaceWithRoundingToNearest) {
  // 16777217 is 2^24 + 1, halfway between two floats, and goes to the even 16777216; 2147483647
  // becomes 2^31.
  const std::vector<int32_t> in = {0,         1,          -1,        32767,     -32768, 16777217,
                                   -16777219, 2147483647, INT32_MIN, 123456789, 7};
  std::vector<float> expected;
  for (int32_t v : in) expected.push_back(static_cast<float>(v));
  EXPECT_EQ(expected[5], 16777216.0f);  // the int does not fit 24 bits: rounded
  std::vector<unsigned char> buffer(in.size() * 4);
  std::memcpy(buffer.data(), in.data(), buffer.size());
  IntToFloat(buffer.data(), in.size());
  std::vector<float> out(in.size());
  std::memcpy(out.data(), buffer.data(), buffer.size());
  EXPECT_EQ(out, expected);
}

TEST(VectorOps, ComplexRoutinesMatchTheirScalarDefinition) {
  const size_t n = kValues.size();
  std::vector<float> im(kValues.rbegin(), kValues.rend());
  std::vector<TSamplePair> z(n), w(n);
  for (size_t i = 0; i < n; ++i) {
    z[i] = {kValues[i], im[i]};
    w[i] = {0.5f * im[i] - 1.0f, kValues[i] + 3.0f};
  }

  std::vector<float> re(n), power(n), split_re(n), split_im(n);
  RealPart(z.data(), re.data(), n);
  PowerSpectrum(z.data(), power.data(), n);
  ComplexToReal(z.data(), split_re.data(), split_im.data(), n);
  std::vector<TSamplePair> product = w;
  // The second argument is both factor and result, so w keeps the old factor for the check.
  ComplexMultiply(z.data(), product.data(), n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(re[i], z[i].Re);
    EXPECT_EQ(split_re[i], z[i].Re);
    EXPECT_EQ(split_im[i], z[i].Im);
    EXPECT_EQ(power[i], z[i].Re * z[i].Re + z[i].Im * z[i].Im);
    EXPECT_EQ(product[i].Re, w[i].Re * z[i].Re - w[i].Im * z[i].Im) << i;
    EXPECT_EQ(product[i].Im, w[i].Re * z[i].Im + w[i].Im * z[i].Re) << i;
  }

  // Filled with 99 to show that the imaginary half is written as 0 when its source is null.
  std::vector<TSamplePair> both(n, TSamplePair{99.0f, 99.0f}), re_only = both, same = both;
  RealToComplex(kValues.data(), im.data(), both.data(), n);
  RealToComplex(kValues.data(), nullptr, re_only.data(), n);
  RealToComplex(kValues.data(), kValues.data(), same.data(), n);
  // Widening in place: the real parts sit in the first n singles of the target.
  std::vector<TSamplePair> in_place(n);
  std::memcpy(in_place.data(), kValues.data(), n * sizeof(float));
  const float* own = &in_place[0].Re;
  // Source and target overlap. Pair i fills singles 2i and 2i+1, so writing pair 0 first would
  // destroy single 1 before it was read; the routine has to read ahead or work from the end.
  RealToComplex(own, own, in_place.data(), n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(both[i].Re, kValues[i]);
    EXPECT_EQ(both[i].Im, im[i]);
    EXPECT_EQ(re_only[i].Re, kValues[i]);
    EXPECT_EQ(re_only[i].Im, 0.0f);
    EXPECT_EQ(same[i].Re, kValues[i]);
    EXPECT_EQ(same[i].Im, kValues[i]);
    EXPECT_EQ(in_place[i].Re, kValues[i]) << i;
    EXPECT_EQ(in_place[i].Im, kValues[i]) << i;
  }

  std::vector<float> copy(n, 7.0f);
  CopyReal(kValues.data(), copy.data(), n);
  EXPECT_EQ(copy, kValues);
  CopyReal(copy.data(), copy.data(), n);
  EXPECT_EQ(copy, kValues);
  ZeroComplex(z.data(), n - 1);
  EXPECT_EQ(z[n - 2].Re, 0.0f);
  EXPECT_EQ(z[n - 2].Im, 0.0f);
  EXPECT_EQ(z[n - 1].Re, kValues[n - 1]);
}

// ---- Windows ---------------------------------------------------------------------------------

TEST(VectorOps, WindowsMatchHandComputedWeights) {
  struct Case {
    const char* name;
    void (*window)(float*, size_t);
    std::vector<double> weights;
  };
  // Lengths 1 and 3 are special: a length of 1 makes the divisor L - 1 zero, and at 3 the optimal
  // a would divide by 1 + cos(pi) = 0, so the weights 1 and 0, 1, 0 are expected instead. Hann at
  // length 4 gives 0.5 - cos(120 degrees) / 2 = 0.75 for the inner taps.
  const std::vector<Case> cases = {
      {"Bartlett 5", WinBartlett, {0, 0.5, 1, 0.5, 0}},
      {"Bartlett 4", WinBartlett, {0, 2.0 / 3, 2.0 / 3, 0}},
      {"Bartlett 2", WinBartlett, {0, 0}},
      {"Hann 5", WinHann, {0, 0.5, 1, 0.5, 0}},
      {"Hann 4", WinHann, {0, 0.75, 0.75, 0}},
      {"Hamming 5", WinHamming, {0.08, 0.54, 1, 0.54, 0.08}},
      // (a+1)/2 - cos(2 pi n/6)/2 - (a/2) cos(4 pi n/6) with a = -0.16
      {"BlackmanStd 7", WinBlackmanStd, {0, 0.13, 0.63, 1, 0.63, 0.13, 0}},
      // a = -0.5/(1 + cos(pi/3)) = -1/3: the optimal window also zeroes the second weight
      {"BlackmanOpt 7", WinBlackmanOpt, {0, 0, 0.5, 1, 0.5, 0, 0}},
      {"BlackmanOpt 3", WinBlackmanOpt, {0, 1, 0}},
      {"BlackmanStd 3", WinBlackmanStd, {0, 1, 0}},
      {"Bartlett 1", WinBartlett, {1}},
      {"Hann 1", WinHann, {1}},
      {"Hamming 1", WinHamming, {1}},
      {"BlackmanStd 1", WinBlackmanStd, {1}},
      {"BlackmanOpt 1", WinBlackmanOpt, {1}},
  };
  for (const Case& c : cases) {
    // Taps of 3 show that the window multiplies rather than overwrites.
    std::vector<float> taps(c.weights.size(), 3.0f);
    c.window(taps.data(), taps.size());
    for (size_t n = 0; n < taps.size(); ++n) {
      EXPECT_NEAR(taps[n], 3.0 * c.weights[n], 1e-6) << c.name << " n=" << n;
    }
  }
  std::vector<float> taps(5, 2.0f);
  WinBlackman(taps.data(), taps.size(), -0.5);  // a = -0.5: 0.25 - cos/2 + cos(2x)/4
  // With x at 90 degrees, 0.25 - 0 - 0.25 is 0; at the middle 0.25 + 0.5 + 0.25 is 1, so the tap
  // of 2 stays.
  EXPECT_THAT(taps, testing::Pointwise(testing::FloatNear(1e-6f), std::vector<float>{0, 0, 2, 0, 0}));
}

TEST(VectorOps, WindowsKeepSymmetricTapsExactlySymmetric) {
  for (void (*window)(float*, size_t) : {WinBartlett, WinHann, WinHamming, WinBlackmanStd, WinBlackmanOpt}) {
    for (size_t L : {size_t{58}, size_t{127}}) {
      std::vector<float> taps(L);
      // Mirror-image taps by construction; equal values afterwards need the same weight on both
      // halves, which cosines taken separately at n and L - 1 - n need not give.
      for (size_t n = 0; n < L; ++n) taps[n] = 1.0f / (1.0f + static_cast<float>(std::min(n, L - 1 - n)));
      window(taps.data(), L);
      for (size_t n = 0; n < L; ++n) ASSERT_EQ(taps[n], taps[L - 1 - n]) << "L=" << L << " n=" << n;
    }
  }
}

// ---- FIR -------------------------------------------------------------------------------------

// y[i] = sum over k in order of taps[k] * x[i-k], in double, the inputs before the stream 0.
std::vector<float> Convolve(const std::vector<float>& taps, const std::vector<float>& x) {
  std::vector<float> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    double sum = 0.0;
    // Stopping at k = i leaves out samples before the first, which has the effect of zeros there.
    for (size_t k = 0; k < taps.size() && k <= i; ++k) {
      // The product of two floats is exact in a double, so rounding comes from the additions and
      // the final cast, and the order of the additions can decide the last bits.
      sum += static_cast<double>(taps[k]) * static_cast<double>(x[i - k]);
    }
    y[i] = static_cast<float>(sum);
  }
  return y;
}

// Filters x through state in blocks whose sizes cycle through sizes.
std::vector<float> FilterInBlocks(FirState& state, const std::vector<float>& x,
                                  const std::vector<size_t>& sizes, bool in_place) {
  std::vector<float> y(x.size());
  if (in_place) y = x;
  size_t at = 0;
  for (size_t b = 0; at < x.size(); ++b) {
    // The last block is cut to what is left, so {2} over five samples gives 2, 2, 1. Sizes must
    // not be empty or all zero, or the loop could not advance.
    const size_t n = std::min(sizes[b % sizes.size()], x.size() - at);
    // In place, input and output are the same memory, so the state must save the samples it needs
    // as past before they are overwritten.
    state.Filter(in_place ? y.data() + at : x.data() + at, y.data() + at, n);
    at += n;
  }
  return y;
}

TEST(VectorOps, FirImpulseResponseIsItsTaps) {
  const std::vector<float> taps = {1.0f, -2.0f, 3.0f};
  FirState state;
  state.Init(taps.data(), taps.size());
  // Blocks of 2 are shorter than the three taps, so the response crosses a block border and its 3
  // comes from history alone.
  const std::vector<float> y = FilterInBlocks(state, {1, 0, 0, 0, 0, 1}, {2}, false);
  EXPECT_EQ(y, (std::vector<float>{1, -2, 3, 0, 0, 1}));
}

TEST(VectorOps, FirGivesTheSameBitsHoweverTheStreamIsCut) {
  const std::vector<float> x = RandomSignal(5000, 7);
  // Cuts below, at and above the tap counts; 8192 is more than the signal and so equals the single
  // block of 5000.
  const std::vector<std::vector<size_t>> cuts = {
      {5000}, {1}, {7, 1, 300, 2, 129, 64}, {8192}, {126, 127, 128, 3}, {24, 23, 25, 12, 11}};
  for (size_t tap_count : {size_t{1}, size_t{2}, size_t{31}, size_t{59}, size_t{127}, size_t{128}}) {
    const std::vector<float> taps = RandomSignal(tap_count, static_cast<unsigned>(tap_count));
    std::vector<float> scaled = taps;
    // Taps are drawn up to 20000 in size; the factor brings them to at most about 2.
    for (float& t : scaled) t *= 1e-4f;
    const std::vector<float> expected = Convolve(scaled, x);
    for (const auto& sizes : cuts) {
      for (bool in_place : {false, true}) {
        FirState state;
        state.Init(scaled.data(), scaled.size());
        EXPECT_EQ(FilterInBlocks(state, x, sizes, in_place), expected)
            << tap_count << " taps, first block " << sizes[0] << (in_place ? ", in place" : "");
      }
    }
  }
}

TEST(VectorOps, FirInitClearsTheHistory) {
  const std::vector<float> x = RandomSignal(300, 11);
  const std::vector<float> long_taps = RandomSignal(127, 12);
  const std::vector<float> short_taps = RandomSignal(5, 13);
  FirState state;
  state.Init(long_taps.data(), long_taps.size());
  // Run for its side effect: it fills the history that the next Init has to clear.
  FilterInBlocks(state, x, {100}, false);
  // Same taps again, then fewer taps: each starts from a silent past.
  state.Init(long_taps.data(), long_taps.size());
  EXPECT_EQ(FilterInBlocks(state, x, {100}, false), Convolve(long_taps, x));
  state.Free();
  EXPECT_FALSE(state.Ready());
  state.Init(short_taps.data(), short_taps.size());
  EXPECT_EQ(state.TapCount(), 5u);
  EXPECT_EQ(FilterInBlocks(state, x, {40}, false), Convolve(short_taps, x));
}

TEST(VectorOps, FirRefusesBadTapCountsAndUseWithoutTaps) {
  std::vector<float> taps(FirState::kMaxTaps + 1, 1.0f);
  FirState state;
  EXPECT_THROW(state.Init(taps.data(), 0), std::invalid_argument);
  EXPECT_THROW(state.Init(taps.data(), FirState::kMaxTaps + 1), std::invalid_argument);
  float sample = 1.0f;
  // Both refused calls to Init leave the state without taps, so Filter still throws.
  EXPECT_THROW(state.Filter(&sample, &sample, 1), std::logic_error);
  state.Init(taps.data(), FirState::kMaxTaps);
  state.Free();
  EXPECT_THROW(state.Filter(&sample, &sample, 1), std::logic_error);
}

// ---- Autocorrelation -------------------------------------------------------------------------

TEST(VectorOps, DirectAutocorrelationIsTheUnbiasedEstimate) {
  const std::vector<float> x = {1, 2, 3};
  std::vector<float> r(5, 99.0f);
  AutoCorrDirect(x.data(), x.size(), r.data(), r.size());
  // (1+4+9)/3, (1*2 + 2*3)/2, 1*3/1, then lags past the data
  EXPECT_THAT(r, testing::Pointwise(testing::FloatEq(), std::vector<float>{14.0f / 3, 4, 3, 0, 0}));
  std::vector<float> empty(3, 99.0f);
  // No data: the pointer may be null, and the output is still cleared over its whole length.
  AutoCorrDirect(nullptr, 0, empty.data(), empty.size());
  EXPECT_EQ(empty, std::vector<float>(3, 0.0f));
}

TEST(VectorOps, TransformAutocorrelationMatchesTheDirectSum) {
  struct Case {
    size_t n;
    size_t lags;
  };
  // Small and awkward lengths, lags beyond the data, and the analyser's own size.
  const std::vector<Case> cases = {{1, 1},   {2, 5},       {3, 3},       {17, 40},       {100, 37},
                                   {97, 97}, {1000, 1000}, {4097, 4100}, {16536, 12861}, {100, 37}};
  // One correlator serves all lengths, up to 16536 values and then back to 100, so data left from
  // a larger run would show in the repeated last case.
  AutoCorrelator correlator;
  for (const Case& c : cases) {
    const std::vector<float> x = RandomSignal(c.n, static_cast<unsigned>(c.n), 3000.0f);
    std::vector<float> direct(c.lags), transform(c.lags, 99.0f);
    AutoCorrDirect(x.data(), c.n, direct.data(), c.lags);
    correlator.Compute(x.data(), c.n, transform.data(), c.lags);
    for (size_t k = 0; k < c.lags; ++k) {
      // Single precision relative to the larger of r[0] and the value itself (the unbiased
      // estimate at the last lags can exceed r[0]).
      const double scale = std::max(std::fabs(direct[0]), std::fabs(direct[k]));
      ASSERT_NEAR(transform[k], direct[k], 2.0 * FLT_EPSILON * scale) << "n=" << c.n << " k=" << k;
      if (k >= c.n) {
        ASSERT_EQ(transform[k], 0.0f);
      }
    }
  }
  std::vector<float> r(4, 99.0f);
  correlator.Compute(nullptr, 0, r.data(), r.size());
  EXPECT_EQ(r, std::vector<float>(4, 0.0f));
}

// ---- Complex doubles -------------------------------------------------------------------------

TEST(VectorOps, ComplexDoublesComputeByValue) {
  const TDoubleComplex a{1, 2};
  const TDoubleComplex b{3, -4};
  struct Case {
    const char* name;
    TDoubleComplex result;
    TDoubleComplex expected;
  };
  // (1 + 2i)(3 - 4i) is 3 + 8 + (6 - 4)i = 11 + 2i, and dividing that by b must return a. The
  // expected values are exact in binary, so they are compared without tolerance.
  const std::vector<Case> cases = {
      {"add", ComplexAdd(a, b), {4, -2}},
      {"sub", ComplexSub(a, b), {-2, 6}},
      {"mpy", ComplexMpy(a, b), {11, 2}},
      {"div", ComplexDiv({11, 2}, b), {1, 2}},
      {"div by real", ComplexDiv(a, {0.5, 0}), {2, 4}},
      {"div by imaginary", ComplexDiv(a, {0, 2}), {1, -0.5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.re, c.expected.re) << c.name;
    EXPECT_EQ(c.result.im, c.expected.im) << c.name;
  }
  try {
    ComplexDiv(a, {0, 0});
    FAIL() << "division by a zero complex did not raise";
  } catch (const core::EZeroDivide& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("complex division"));
  }
}

}  // namespace
}  // namespace pellmark::dsp
