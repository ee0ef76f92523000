/*
 * Four kinds of stage are tested: a demodulator, a down-shifter with the envelope detector built
 * on it, a tone detector and an autocorrelation. The first three rewrite blocks of Re/Im pairs in
 * place, while the last only collects samples and computes on request. Expected values are written
 * out by hand or come from a separate evaluation, such as the filter design functions, a direct
 * sum or a second oscillator. The stages carry history from block to block, so many tests cut one
 * stream in different ways and compare the results, and a fresh stage is used wherever old history
 * would disturb the numbers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "dsp/SignalDetectors.hpp"
#include "support/Signals.hpp"

namespace pellmark::dsp {
namespace {

using ::testing::HasSubstr;
constexpr double kPi = std::numbers::pi;

using test::CosineWave;
using test::ExpectSameBlocks;
using test::RunInBlocks;

// The noise here has some samples exactly 0.
std::vector<TSamplePair> Noise(size_t n, unsigned seed = 1) { return test::Noise(n, seed, 11); }

// ---------------------------------------------------------------------------------------------
// Synchronous demodulator

TEST(SyncDemod, NewStageRunsTheEnvelopeWithoutSmoothingAt44100) {
  TSignalSyncDemod demod;
  EXPECT_FALSE(demod.IsSynchronous());
  EXPECT_FALSE(demod.BoxcarIntegration());
  EXPECT_EQ(demod.SampleRate(), 44100);
  const TResonatorCoeffs c = DesignResonator(44100, 2400, 36).Coeffs;
  EXPECT_EQ(demod.Resonator().G, c.G);
  EXPECT_EQ(demod.Resonator().B, c.B);
}

TEST(SyncDemod, EnvelopeIsTheMeanOfTheRectifiedMidPointAndSample) {
  {
    SCOPED_TRACE("first block");
    TSignalSyncDemod demod;
    // The value before the first sample counts as 0. For -400 the mid-point is -200, and the mean
    // of 200 and 400 is 300. For 300 the mid-point is (-400 + 300) / 2 = -50, and the mean of 50
    // and 300 is 175.
    std::vector<TSamplePair> block = {{-400, 1}, {300, 2}};
    demod.ProcessBlock(block.data(), 2);
    EXPECT_EQ(block[0].Re, 0.75f * 400);
    EXPECT_EQ(block[1].Re, 0.5f * 50 + 0.5f * 300);
  }
  {
    SCOPED_TRACE("constant input");
    TSignalSyncDemod demod;
    std::vector<TSamplePair> block(100, TSamplePair{-250, 0});
    demod.ProcessBlock(block.data(), 100);
    EXPECT_EQ(block[0].Re, 0.75f * 250);
    // From the second sample on, mid-point and sample are equal, so the output is the rectified
    // input exactly.
    for (size_t i = 1; i < block.size(); ++i) ASSERT_EQ(block[i].Re, 250.0f) << i;
  }
  {
    SCOPED_TRACE("one-sample blocks");
    TSignalSyncDemod demod;
    // The outputs are 75, 200 and 80: for the last one the mid-point is (-300 + 20) / 2 = -140,
    // and (140 + 20) / 2 = 80. What carries over between calls is the input sample, not the
    // output.
    const float x[] = {100, -300, 20};
    float previous = 0;
    for (float v : x) {
      TSamplePair one{v, 0};
      demod.ProcessBlock(&one, 1);
      EXPECT_EQ(one.Re, (std::fabs((previous + v) * 0.5f) + std::fabs(v)) * 0.5f);
      previous = v;
    }
  }
  {
    SCOPED_TRACE("noise over two blocks");
    TSignalSyncDemod demod;
    std::vector<TSamplePair> in = Noise(600), out = in;
    demod.ProcessBlock(out.data(), 400);
    demod.ProcessBlock(out.data() + 400, 200);
    for (size_t i = 0; i < in.size(); ++i) {
      // Taken from the untouched copy, since the block itself now holds outputs. At i = 400 this
      // is the last input of the first call, so the stage must have kept it.
      const float before = i == 0 ? 0.0f : in[i - 1].Re;
      const float mid = (before + in[i].Re) * 0.5f;
      ASSERT_EQ(out[i].Re, 0.5f * std::fabs(mid) + 0.5f * std::fabs(in[i].Re)) << i;
    }
  }
}

TEST(SyncDemod, SmoothingPassesTheMeanAndRemovesTheRipple) {
  const int32_t rate = 11025;
  const size_t n = 8192;
  // Returns the peak-to-peak ripple and stores the mean, both over the second half of the block
  // only, so that the start of the filters does not count.
  auto ripple = [&](bool smooth, double* mean) {
    TSignalSyncDemod demod;
    demod.SetSampleRate(rate);
    demod.SetBoxcarIntegration(smooth);
    std::vector<TSamplePair> block = CosineWave(2400, rate, n, 10000);
    demod.ProcessBlock(block.data(), static_cast<int32_t>(n));
    float lo = block[n / 2].Re, hi = lo;
    double sum = 0;
    for (size_t i = n / 2; i < n; ++i) {
      lo = std::min(lo, block[i].Re);
      hi = std::max(hi, block[i].Re);
      sum += block[i].Re;
    }
    *mean = sum / (n / 2);
    return hi - lo;
  };
  double raw_mean = 0, smooth_mean = 0;
  const float raw = ripple(false, &raw_mean);
  const float smooth = ripple(true, &smooth_mean);
  EXPECT_LT(smooth, 0.05f * raw);
  // Smoothing is not quite unity gain: the factor 1.0006 shows up here as a ratio of means and
  // below as 1000 becoming 1000.6.
  EXPECT_NEAR(smooth_mean / raw_mean, 1.0006, 0.002);

  TSignalSyncDemod demod;
  demod.SetBoxcarIntegration(true);
  std::vector<TSamplePair> dc(4000, TSamplePair{1000, 0});
  demod.ProcessBlock(dc.data(), 4000);
  EXPECT_NEAR(dc.back().Re, 1000.6, 0.1);
}

// Against the pieces run by hand: the signal times the resonator's answer to its hard-limited
// self, with 0 limited to -1.
TEST(SyncDemod, SynchronousModeMultipliesByTheRegeneratedCarrier) {
  TSignalSyncDemod demod;
  demod.SetIsSynchronous(true);
  demod.SetSampleRate(11025);
  // The rate was set after the stage was built, so the resonator must have been redesigned for
  // 11025 to match these coefficients.
  const TResonatorCoeffs c = DesignResonator(11025, 2400, 36).Coeffs;

  std::vector<TSamplePair> in = Noise(500), out = in;
  demod.ProcessBlock(out.data(), 500);
  std::vector<float> carrier(500);
  // The noise contains exact zeros, so the branch that limits 0 to -1 is exercised too.
  for (size_t i = 0; i < 500; ++i) carrier[i] = in[i].Re > 0 ? 1.0f : -1.0f;
  TResonatorHistory x{}, y{};
  // Runs in place: the limited signal in the array is replaced by the resonator's output, starting
  // from zero histories as in a new stage.
  RunResonator(x, y, carrier.data(), carrier.size(), c);
  for (size_t i = 0; i < 500; ++i) ASSERT_EQ(out[i].Re, in[i].Re * carrier[i]) << i;

  // Two samples written out: 0 then 5 limit to -1 then +1.
  TSignalSyncDemod fresh;
  fresh.SetIsSynchronous(true);
  fresh.SetSampleRate(11025);
  TSamplePair two[2] = {{0, 0}, {5, 0}};
  fresh.ProcessBlock(two, 2);
  EXPECT_EQ(two[0].Re, 0.0f);
  // The resonator answers -1 with -1/G and the following +1 with 1/G - B/G, so the second output
  // is 5 * (1 - B) / G. The first output is a product with 0 and may be a negative zero, which
  // still compares equal to 0.
  EXPECT_FLOAT_EQ(two[1].Re, static_cast<float>(5 * (1 - c.B) / c.G));
}

TEST(SyncDemod, ImPassesThroughAndBlocksRunAsOneStreamInEveryMode) {
  const struct {
    const char* name;
    bool synchronous, smooth;
  } cases[] = {{"envelope", false, false}, {"smoothed envelope", false, true}, {"synchronous", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSignalSyncDemod a, b;
    for (TSignalSyncDemod* d : {&a, &b}) {
      d->SetIsSynchronous(c.synchronous);
      d->SetBoxcarIntegration(c.smooth);
    }
    const std::vector<TSamplePair> in = Noise(3000);
    std::vector<TSamplePair> whole = in, split = in;
    a.ProcessBlock(whole.data(), 3000);
    // The one-sample block is shorter than the histories, so it fails if a block's end alone is
    // taken as the new history.
    RunInBlocks(b, split, {1000, 1, 250, 1749});
    ExpectSameBlocks(whole, split);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(whole[i].Im, in[i].Im) << i;
  }
}

// The previous value and the smoothing histories belong to the envelope alone, so an envelope
// block after synchronous blocks of the same length reads as a new stage's first block; the
// buffer has to grow for it.
TEST(SyncDemod, ModeChangeBetweenBlocksOfTheSameLength) {
  TSignalSyncDemod demod, fresh;
  demod.SetBoxcarIntegration(true);
  fresh.SetBoxcarIntegration(true);
  demod.SetIsSynchronous(true);
  std::vector<TSamplePair> block = Noise(256);
  demod.ProcessBlock(block.data(), 256);
  demod.SetIsSynchronous(false);
  std::vector<TSamplePair> a = Noise(256, 3), b = a;
  demod.ProcessBlock(a.data(), 256);
  fresh.ProcessBlock(b.data(), 256);
  ExpectSameBlocks(a, b);
}

TEST(SyncDemod, RefusesRatesWhereTheCarrierCannotBePlaced) {
  // At 4800 the 2400 Hz carrier lies exactly at half the sample rate; 0 and -1 are no rates at
  // all.
  for (int32_t rate : {4800, 0, -1}) {
    SCOPED_TRACE(rate);
    TSignalSyncDemod demod;
    TSignalProcessor sink;
    demod.SetDataSink(&sink);
    try {
      demod.SetSampleRate(rate);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(),
                  HasSubstr(rate == 4800 ? "half the sample rate" : "sample rate " + std::to_string(rate)));
    }
    // A refusal comes before anything is changed: the stage keeps its old rate, and the sink never
    // hears of the new one.
    EXPECT_EQ(demod.SampleRate(), 44100);
    EXPECT_EQ(sink.SampleRate(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Hilbert down-shifter and AM detector

// The low pass a down-shifter starts from.
std::vector<float> Prototype(int32_t bandwidth, int32_t taps, int32_t rate, WindowFuncs window) {
  // There is room for 128 taps before the vector is cut to the count asked for, so the count must
  // not exceed that. The stop frequency is a quarter of the rate in integer arithmetic: 11025 at
  // 44100, 2756 at 11025.
  std::vector<float> h(128);
  DesignTaps(ftLowPass, bandwidth, rate / 4, taps, rate, window, h.data());
  h.resize(taps);
  return h;
}

TEST(HilbertDownshift, NewStageFiltersWithTheUnshiftedLowPass) {
  TSignalHilbertDownshift shift;
  EXPECT_EQ(shift.CarrierFrequency(), 2400);
  EXPECT_EQ(shift.Bandwidth(), 1100);
  EXPECT_EQ(shift.FilterTaps(), 31);
  EXPECT_EQ(shift.WindowFunction(), wfBlackmanOpt);
  // No rate has been set, yet the taps are those of a design at 44100, as the stop frequency of
  // 11025 below shows.
  EXPECT_EQ(shift.SampleRate(), 0);
  const TSignalFIRQuadFilter& inner = shift.Filter();
  EXPECT_EQ(inner.FilterType(), ftLowPass);
  EXPECT_EQ(inner.PassFreq(), 1100);
  EXPECT_EQ(inner.StopFreq(), 11025);
  EXPECT_EQ(inner.WindowFunction(), wfBlackmanOpt);

  const std::vector<float> h = Prototype(1100, 31, 44100, wfBlackmanOpt);
  for (int i = 0; i < 31; ++i) {
    ASSERT_EQ(inner.TapValues()[i], h[i]) << i;
    ASSERT_EQ(inner.QuadTapValues()[i], h[i]) << i;
  }
  std::vector<TSamplePair> block = Noise(300);
  shift.ProcessBlock(block.data(), 300);
  // With the same taps in both branches, Re and Im come out identical until a rate is set and the
  // taps are shifted.
  for (const TSamplePair& p : block) ASSERT_EQ(p.Re, p.Im);
}

TEST(HilbertDownshift, RateShiftsTheTapsToTheCarrier) {
  TSignalHilbertDownshift shift;
  shift.SetSampleRate(44100);
  EXPECT_EQ(shift.Filter().SampleRate(), 44100);
  const std::vector<float> h = Prototype(1100, 31, 44100, wfBlackmanOpt);
  // The carrier's phase step per sample. The shift is centred on tap 15 of 31, which keeps the
  // cosine taps symmetric and the sine taps antisymmetric, with 0 in the middle. The factor 2
  // makes up for the half of a real tone that the shifted pass band does not take in.
  const double wc = 2 * kPi * 2400 / 44100;
  for (int i = 0; i < 31; ++i) {
    EXPECT_NEAR(shift.Filter().TapValues()[i], 2 * h[i] * std::cos(wc * (i - 15)), 1e-6) << i;
    EXPECT_NEAR(shift.Filter().QuadTapValues()[i], 2 * h[i] * std::sin(wc * (i - 15)), 1e-6) << i;
  }

  // The analyser's settings: the low pass is designed at the new rate.
  shift.SetSampleRate(11025);
  shift.SetBandwidth(1300);
  EXPECT_EQ(shift.Filter().PassFreq(), 1300);
  EXPECT_EQ(shift.Filter().StopFreq(), 2756);
  // This is 1300 / 5512, with half the rate taken as an integer. Dividing by 5512.5 would give
  // 0.23583 and miss the tolerance.
  EXPECT_NEAR(shift.Filter().NormalisedPass(), 0.23585, 5e-6);
}

TEST(HilbertDownshift, FilterTapsReadBackAsSetWhileTheFilterAdjusts) {
  TSignalHilbertDownshift shift;
  shift.SetSampleRate(11025);
  // An even count has no middle tap, so the filter uses 33, while the property goes on reporting
  // the 32 that was set.
  shift.SetFilterTaps(32);
  EXPECT_EQ(shift.FilterTaps(), 32);
  EXPECT_EQ(shift.Filter().Taps(), 33);
  // Shifted about the centre of the 33 taps.
  const std::vector<float> h = Prototype(1100, 33, 11025, wfBlackmanOpt);
  const double wc = 2 * kPi * 2400 / 11025;
  for (int i = 0; i < 33; ++i) {
    EXPECT_NEAR(shift.Filter().QuadTapValues()[i], 2 * h[i] * std::sin(wc * (i - 16)), 1e-6) << i;
  }
}

// Every setter and the rate rebuild, also for the present value: the taps come out the same
// (shifted once from a fresh low pass, never twice) and the history starts from zero.
TEST(HilbertDownshift, EverySetterRebuildsFromAFreshLowPass) {
  const struct {
    const char* name;
    std::function<void(TSignalHilbertDownshift&)> set;
  } cases[] = {
      {"CarrierFrequency", [](TSignalHilbertDownshift& s) { s.SetCarrierFrequency(s.CarrierFrequency()); }},
      {"Bandwidth", [](TSignalHilbertDownshift& s) { s.SetBandwidth(s.Bandwidth()); }},
      {"FilterTaps", [](TSignalHilbertDownshift& s) { s.SetFilterTaps(s.FilterTaps()); }},
      {"WindowFunction", [](TSignalHilbertDownshift& s) { s.SetWindowFunction(s.WindowFunction()); }},
      {"SampleRate", [](TSignalHilbertDownshift& s) { s.SetSampleRate(s.SampleRate()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSignalHilbertDownshift shift;
    shift.SetSampleRate(11025);
    // Copies, not references, so they still hold the old taps after the setter has rebuilt the
    // filter.
    const TSignalFIRFilter::TapSet taps = shift.Filter().TapValues();
    const TSignalFIRFilter::TapSet quad = shift.Filter().QuadTapValues();
    // Fills the filter's history with non-zero samples; whatever survived the setter would be
    // added to the impulse response below.
    std::vector<TSamplePair> noise = Noise(100);
    shift.ProcessBlock(noise.data(), 100);
    c.set(shift);
    EXPECT_EQ(shift.Filter().TapValues(), taps);
    EXPECT_EQ(shift.Filter().QuadTapValues(), quad);
    std::vector<TSamplePair> impulse(40, TSamplePair{0, 0});
    // A single 1 among zeros reads the taps back one by one, Re from one set and Im from the
    // other. Each output is a single product with 1, so exact comparison is right.
    impulse[0].Re = 1;
    shift.ProcessBlock(impulse.data(), 40);
    for (int i = 0; i < 31; ++i) {
      ASSERT_EQ(impulse[i].Re, taps[i]) << i;
      ASSERT_EQ(impulse[i].Im, quad[i]) << i;
    }
  }
}

// A steady tone at the carrier leaves as the phasor A*H0*exp(j*wc*(n - M)): Im a quarter
// period behind Re, the magnitude the tone's amplitude times the low pass's tap sum.
TEST(HilbertDownshift, CarrierToneBecomesAPhasorAndItsMagnitudeSettles) {
  const int32_t rate = 11025;
  const size_t n = 2000;
  const double amplitude = 1000, wc = 2 * kPi * 2400 / rate;
  const std::vector<float> h = Prototype(1300, 31, rate, wfBlackmanOpt);
  // The tap sum is the low pass's gain at zero frequency, which after the shift becomes the gain
  // at the carrier.
  double h0 = 0;
  for (float t : h) h0 += t;

  TSignalHilbertDownshift shift;
  TSignalHilbertAMDetector detector;
  // The detector is handled through the down-shifter's type, so both get the same settings.
  // Bandwidth comes before the rate here and after it in an earlier test; the taps follow the
  // latest values in either order.
  for (TSignalHilbertDownshift* s : std::initializer_list<TSignalHilbertDownshift*>{&shift, &detector}) {
    s->SetBandwidth(1300);
    s->SetSampleRate(rate);
  }
  std::vector<TSamplePair> phasor = CosineWave(2400, rate, n, amplitude, 777.0f);
  std::vector<TSamplePair> envelope = phasor;
  shift.ProcessBlock(phasor.data(), static_cast<int32_t>(n));
  detector.ProcessBlock(envelope.data(), static_cast<int32_t>(n));

  // Output 30 is the first for which all 31 taps see the tone; before it the history still holds
  // zeros. The 15 in the phase is the filter's delay, half of 30.
  for (size_t i = 30; i < n; ++i) {
    const std::complex<double> expected = std::polar(amplitude * h0, wc * (double(i) - 15));
    ASSERT_NEAR(phasor[i].Re, expected.real(), 0.005 * amplitude) << i;
    ASSERT_NEAR(phasor[i].Im, expected.imag(), 0.005 * amplitude) << i;
    ASSERT_NEAR(envelope[i].Re, amplitude * h0, 0.005 * amplitude) << i;
  }
  // The detector writes the magnitude to both parts, which therefore are equal and not negative
  // from the first sample on.
  for (const TSamplePair& p : envelope) {
    ASSERT_EQ(p.Re, p.Im);
    ASSERT_GE(p.Re, 0.0f);
  }
}

TEST(HilbertDownshift, ImIsIgnoredAndBlocksRunAsOneStream) {
  TSignalHilbertDownshift a, b;
  TSignalHilbertAMDetector c, d;
  for (TSignalHilbertDownshift* s : std::initializer_list<TSignalHilbertDownshift*>{&a, &b, &c, &d}) {
    s->SetSampleRate(11025);
  }
  const std::vector<TSamplePair> in = Noise(2500);
  std::vector<TSamplePair> real_only = in;
  // One run gets noise in Im and the other zeros, so equal outputs show that Im is not read. The
  // same comparison covers the cutting into blocks, where the block of two is far shorter than the
  // filter.
  for (TSamplePair& p : real_only) p.Im = 0;
  for (auto [whole, split] :
       {std::pair<TSignalHilbertDownshift*, TSignalHilbertDownshift*>{&a, &b}, {&c, &d}}) {
    std::vector<TSamplePair> one = in, pieces = real_only;
    whole->ProcessBlock(one.data(), 2500);
    RunInBlocks(*split, pieces, {700, 2, 1000});
    ExpectSameBlocks(one, pieces);
  }
}

TEST(HilbertDownshift, RefusesTapCountsBelowOneAndRatesBelowTwo) {
  TSignalHilbertDownshift shift;
  shift.SetSampleRate(11025);
  const TSignalFIRFilter::TapSet taps = shift.Filter().TapValues();
  try {
    shift.SetFilterTaps(-3);
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), HasSubstr("tap count -3"));
  }
  // The refused count leaves both the property and the filter alone, so the stage goes on as
  // before.
  EXPECT_EQ(shift.FilterTaps(), 31);
  EXPECT_EQ(shift.Filter().TapValues(), taps);

  for (int32_t rate : {1, 0}) {
    SCOPED_TRACE(rate);
    try {
      shift.SetSampleRate(rate);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr("sample rate " + std::to_string(rate)));
    }
    EXPECT_EQ(shift.SampleRate(), 11025);
    EXPECT_EQ(shift.Filter().TapValues(), taps);
  }
}

// ---------------------------------------------------------------------------------------------
// Tone detector

void Tune(TSignalToneDetect2& detector, int32_t rate, int32_t hz, int32_t count) {
  detector.SetSampleRate(rate);
  detector.SetFrequency(hz);
  detector.SetIntegrationCount(count);
}

// Re delayed by N, seamlessly across blocks: the delay does not depend on the normaliser, so
// it must hold exactly; the first N outputs of a new detector carry 0.
TEST(ToneDetector, ReCarriesTheInputDelayedByIntegrationCount) {
  TSignalToneDetect2 detector;
  detector.SetSampleRate(11025);
  detector.SetFrequency(256);
  detector.SetIntegrationCount(517);
  const std::vector<TSamplePair> in = Noise(4 * 2048, 3);
  std::vector<TSamplePair> out = in;
  RunInBlocks(detector, out, {2048});
  for (size_t t = 0; t < out.size(); ++t) {
    // A block of 2048 is three delays of 517 and 497 samples more, so the delay line wraps inside
    // blocks and at a different place in each.
    ASSERT_EQ(out[t].Re, t < 517 ? 0.0f : in[t - 517].Re) << t;
  }
}

// The output against a direct evaluation in double of |(1/N) sum x[k] W[k]|^2 / V, over
// several blocks, so that the ring, its index and the sums carry over correctly.
TEST(ToneDetector, ImIsTheMovingPowerRatioOfTheMixedInput) {
  const int32_t rate = 11025, hz = 1200, N = 110, n = 1000;
  TSignalToneDetect2 detector;
  detector.SetSampleRate(rate);
  detector.SetFrequency(hz);
  detector.SetIntegrationCount(N);
  std::vector<TSamplePair> in = Noise(3 * n, 5);
  for (size_t i = 0; i < in.size(); ++i)
    in[i].Re += static_cast<float>(8000 * std::sin(2 * kPi * hz * i / rate));

  TSignalOscillator reference;
  // A second oscillator with the same settings must yield the same phasors as the detector's own.
  // It has to be asked for n values once per block, or the two would fall out of step.
  reference.SetSampleRate(rate);
  reference.SetFrequency(hz);
  std::vector<TSamplePair> out = in;
  std::vector<std::complex<double>> mixed;
  for (int32_t b = 0; b < 3; ++b) {
    TSamplePair* block = out.data() + b * n;
    const TSamplePair* w = reference.Generate(n);
    // The normaliser is the variance of Re over the current block, divided by n and not n - 1. It
    // is computed before ProcessBlock, which overwrites the block.
    double mean = 0, variance = 0;
    for (int32_t i = 0; i < n; ++i) mean += block[i].Re;
    mean /= n;
    for (int32_t i = 0; i < n; ++i) variance += (block[i].Re - mean) * (block[i].Re - mean);
    variance /= n;
    for (int32_t i = 0; i < n; ++i) {
      // The products of all blocks are kept, because a window of 110 reaches back into the block
      // before.
      mixed.push_back(std::complex<double>(block[i].Re, block[i].Im) *
                      std::complex<double>(w[i].Re, w[i].Im));
    }
    detector.ProcessBlock(block, n);
    for (int32_t i = 0; i < n; ++i) {
      const size_t t = b * n + i;
      std::complex<double> sum = 0;
      // The window is the last N products up to t, and fewer at the start: t = 5 sums 0 to 5, t =
      // 110 sums 1 to 110. Comparing t + 1 with N first avoids an unsigned subtraction below zero.
      // The division is by N even while the window is still filling.
      for (size_t k = t + 1 >= size_t(N) ? t + 1 - N : 0; k <= t; ++k) sum += mixed[k];
      const double expected = std::norm(sum / double(N)) / variance;
      ASSERT_NEAR(block[i].Im, expected, 1e-4 * expected + 1e-6) << t;
    }
  }
}

TEST(ToneDetector, ASteadyToneOfWholeCyclesSettlesAtTheTableRadiusSquaredOverTwo) {
  // 441 Hz at 11025 Hz is 25 samples a cycle; N = 500 spans 20 of them, and a block of 8000
  // holds whole cycles too, so its variance is exactly the tone's A^2 / 2.
  TSignalToneDetect2 detector;
  Tune(detector, 11025, 441, 500);
  std::vector<TSamplePair> stream = CosineWave(441, 11025, 2 * 8000, 12000);
  RunInBlocks(detector, stream, {8000});
  // Mixing leaves a mean product of magnitude A * r / 2, where r is the table radius. Squared and
  // divided by A^2 / 2 this is r^2 / 2, just under a half because r is just under 1. The check
  // starts once the window lies wholly inside the tone.
  for (size_t t = 500; t < stream.size(); ++t) ASSERT_NEAR(stream[t].Im, 0.49995, 2e-5) << t;
}

TEST(ToneDetector, AToneElsewhereStaysLow) {
  TSignalToneDetect2 detector;
  // A window of 517 samples at 11025 Hz resolves about 21 Hz, so a tone 200 Hz off lies more than
  // nine such widths away.
  Tune(detector, 11025, 256, 517);
  std::vector<TSamplePair> stream = CosineWave(456, 11025, 3 * 8192, 12000);
  RunInBlocks(detector, stream, {8192});
  float highest = 0;
  for (const TSamplePair& p : stream) highest = std::max(highest, p.Im);
  EXPECT_LT(highest, 0.01f);
  // Without this, a detector that put out nothing but zeros would pass.
  EXPECT_GT(highest, 0.0f);
}

TEST(ToneDetector, WritingIntegrationCountRestartsTheMovingAverageEvenWithTheSameValue) {
  TSignalToneDetect2 detector;
  Tune(detector, 11025, 1200, 110);
  const std::vector<TSamplePair> first = Noise(1000, 7);
  std::vector<TSamplePair> out = first;
  detector.ProcessBlock(out.data(), 1000);
  // The sums must be non-zero first, or finding them 0 after the restart would prove nothing.
  ASSERT_NE(detector.SumRe(), 0.0f);

  detector.SetIntegrationCount(110);
  EXPECT_EQ(detector.SumRe(), 0.0f);
  EXPECT_EQ(detector.SumIm(), 0.0f);
  EXPECT_EQ(detector.Oscillator().PhaseAccumulator(),
            (1000u * static_cast<uint32_t>(detector.Oscillator().Step())) & TSignalOscillator::kPhaseMask)
      << "the oscillator is not touched";

  // The next output is built from one product only.
  const TSamplePair w = PhasorTable()[detector.Oscillator().PhaseAccumulator() >> 15];
  std::vector<TSamplePair> second = Noise(1000, 8);
  const TSamplePair x = second[1];  // sample 0 is one of the zeros
  // A zero in first place would make the expected output 0 whatever the phasor was. The exchange
  // comes before the variance is taken, so the normaliser matches the block that is really sent.
  second[0] = x;
  double mean = 0, variance = 0;
  for (const TSamplePair& p : second) mean += p.Re;
  mean /= 1000;
  for (const TSamplePair& p : second) variance += (p.Re - mean) * (p.Re - mean);
  variance /= 1000;
  detector.ProcessBlock(second.data(), 1000);
  const double expected =
      std::norm(std::complex<double>(x.Re, x.Im) * std::complex<double>(w.Re, w.Im) / 110.0) / variance;
  EXPECT_NEAR(second[0].Im, expected, 1e-5 * expected);
  // Re still carries first[890], the input of 110 samples earlier, although the sums were
  // restarted in between.
  EXPECT_EQ(second[0].Re, first[1000 - 110].Re) << "the delay line is not touched";
}

TEST(ToneDetector, FrequencyReachesTheOscillatorWithoutMovingItsPhase) {
  TSignalToneDetect2 detector;
  Tune(detector, 11025, 1200, 110);
  std::vector<TSamplePair> block = Noise(500, 9);
  detector.ProcessBlock(block.data(), 500);
  const uint32_t reached = detector.Oscillator().PhaseAccumulator();
  detector.SetFrequency(840);
  EXPECT_EQ(detector.Oscillator().Frequency(), 840.0f);
  EXPECT_EQ(detector.Oscillator().PhaseAccumulator(), reached);
  detector.ProcessBlock(block.data(), 500);
  // The step is read after the change of frequency, so the accumulator must have advanced by 500
  // of the new steps from where the old frequency left it.
  EXPECT_EQ(
      detector.Oscillator().PhaseAccumulator(),
      (reached + 500u * static_cast<uint32_t>(detector.Oscillator().Step())) & TSignalOscillator::kPhaseMask);
}

TEST(ToneDetector, RefusesWhatItCannotCompute) {
  TSignalToneDetect2 detector;
  Tune(detector, 11025, 256, 517);
  // A constant Re has variance 0, which is the divisor of the power ratio; the stage reports this
  // instead of putting out infinities.
  std::vector<TSamplePair> constant(8192, TSamplePair{1234.0f, 5.0f});
  try {
    detector.ProcessBlock(constant.data(), 8192);
    ADD_FAILURE() << "a constant block went through";
  } catch (const core::EZeroDivide& e) {
    EXPECT_THAT(e.what(), HasSubstr("constant"));
  }

  std::vector<TSamplePair> block = Noise(8192);
  // With no sample rate the stage cannot work out an oscillator step, and it is the block, not the
  // setters, that is refused.
  TSignalToneDetect2 no_rate;
  no_rate.SetFrequency(256);
  no_rate.SetIntegrationCount(517);
  EXPECT_THROW(no_rate.ProcessBlock(block.data(), 8192), core::EZeroDivide);

  EXPECT_THROW(detector.SetIntegrationCount(0), std::invalid_argument);
  EXPECT_EQ(detector.IntegrationCount(), 517);
  // One sample fewer than the integration count is refused. The count of 0 just before was refused
  // as well and left 517 in force.
  EXPECT_THROW(detector.ProcessBlock(block.data(), 516), std::invalid_argument);
  TSignalToneDetect2 no_count;
  no_count.SetSampleRate(11025);
  EXPECT_THROW(no_count.ProcessBlock(block.data(), 8192), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Autocorrelation stage

std::vector<TSamplePair> Ramp(int from, int to) {
  std::vector<TSamplePair> block;
  for (int v = from; v <= to; ++v) block.push_back({float(v), -1.0f});
  return block;
}

// Lags that are not computed stay 0, so the result has the length and the zero tail of the stage's
// own answer.
std::vector<float> Direct(std::span<const float> x, size_t lags) {
  std::vector<float> r(x.size(), 0.0f);
  AutoCorrDirect(x.data(), x.size(), r.data(), lags);
  return r;
}

TEST(Autocorrelation, CollectsTheFirstThreeBaseLengthsAndRemovesTheirMean) {
  TSignalAutocorrelation acf;
  acf.SetBaseLength(4);
  std::vector<TSamplePair> stream = Ramp(1, 20);
  const std::vector<TSamplePair> sent = stream;
  // Twelve places are filled from blocks of seven: the second block gives only its first five
  // samples, and the rest of the stream is ignored. The stream itself leaves unchanged.
  RunInBlocks(acf, stream, {7});
  ExpectSameBlocks(stream, sent);
  ASSERT_EQ(acf.Filled(), 12);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(acf.Samples()[i], float(i + 1));

  acf.SetRemoveMean(true);
  const std::span<const float> r = acf.Compute();
  EXPECT_EQ(acf.Mean(), 6.5f);
  // Compute removes the mean in the stored samples themselves: i + 1 - 6.5 is i - 5.5.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(acf.Samples()[i], float(i) - 5.5f);
  const std::vector<float> expected = Direct(acf.Samples(), 9);  // (7 * 4) div 3 lags
  ASSERT_EQ(r.size(), 12u);
  for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(r[k], expected[k], 1e-5) << k;
  // The squares of -5.5 to 5.5 add up to 143, and lag 0 is that sum divided by all 12 samples.
  EXPECT_NEAR(r[0], 143.0 / 12, 1e-5);  // the mean square
  EXPECT_EQ(r[9], 0.0f);
  EXPECT_EQ(r[11], 0.0f);
}

TEST(Autocorrelation, AConstantStreamHasNoCorrelationLeft) {
  TSignalAutocorrelation acf;
  acf.SetBaseLength(100);
  std::vector<TSamplePair> stream(400, TSamplePair{-321.5f, 0.0f});
  acf.ProcessBlock(stream.data(), 400);
  // The mean is taken out in Compute and not while collecting, so the switch may be set after the
  // samples are in.
  acf.SetRemoveMean(true);
  const std::span<const float> r = acf.Compute();
  EXPECT_EQ(acf.Mean(), -321.5f);
  // The extremes are those of the signal before its mean is removed; a smoother that starts at the
  // mean of a constant never leaves it.
  EXPECT_EQ(acf.SmoothedMin(), -321.5f);
  EXPECT_EQ(acf.SmoothedMax(), -321.5f);
  for (float v : r) ASSERT_EQ(v, 0.0f);
}

TEST(Autocorrelation, UnfilledSamplesCountAsZeros) {
  TSignalAutocorrelation acf;
  acf.SetBaseLength(4);
  std::vector<TSamplePair> stream = Ramp(1, 6);
  acf.ProcessBlock(stream.data(), 6);
  EXPECT_EQ(acf.Filled(), 6);
  acf.SetRemoveMean(true);
  const std::span<const float> r = acf.Compute();
  // The sum 1 + ... + 6 = 21 is divided by all 12 places, not by the 6 filled ones, so an empty
  // place becomes -1.75 once the mean is removed.
  EXPECT_EQ(acf.Mean(), 21.0f / 12);
  EXPECT_EQ(acf.Samples()[11], -1.75f);
  const std::vector<float> expected = Direct(acf.Samples(), 9);
  for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(r[k], expected[k], 1e-5) << k;
}

TEST(Autocorrelation, SmoothedExtremesFollowTheOnePoleStartedAtTheMean) {
  TSignalAutocorrelation acf;
  acf.SetBaseLength(1);
  std::vector<TSamplePair> stream = {{0, 0}, {30, 0}, {0, 0}};
  acf.ProcessBlock(stream.data(), 3);
  acf.SetRemoveMean(true);
  acf.Compute();
  // Mean 10; s runs 9, 11.1, 9.99.
  EXPECT_EQ(acf.Mean(), 10.0f);
  // Each step moves a tenth of the way to the sample: 10 + 0.1 * (0 - 10) = 9, then 9 + 0.1 * (30
  // - 9) = 11.1, then 9.99. The extremes are those of s, not of the samples 0 and 30.
  EXPECT_EQ(acf.SmoothedMin(), 9.0f);
  EXPECT_FLOAT_EQ(acf.SmoothedMax(), 11.1f);
}

// The analyser's size, by transform, against the direct sum; without RemoveMean the samples
// are used as collected.
TEST(Autocorrelation, TransformAgreesWithTheDirectSumAtTheAnalysersSize) {
  TSignalAutocorrelation acf;
  acf.SetBaseLength(5512);
  std::vector<TSamplePair> stream = Noise(3 * 8192, 11);
  RunInBlocks(acf, stream, {8192});
  EXPECT_EQ(acf.Filled(), 16536);
  // Copied before Compute, to show that it leaves the stored samples alone when the mean is not to
  // be removed.
  const std::vector<float> collected(acf.Samples().begin(), acf.Samples().end());
  const std::span<const float> r = acf.Compute();
  EXPECT_EQ(std::vector<float>(acf.Samples().begin(), acf.Samples().end()), collected);
  const std::vector<float> expected = Direct(collected, 12861);
  // The tolerance scales with lag 0, the largest value, because the rounding error of a transform
  // follows the overall level and not the size of each lag.
  for (size_t k = 0; k < r.size(); ++k) ASSERT_NEAR(r[k], expected[k], 2e-6 * expected[0]) << k;
  // 7 * 5512 / 3 is 12861 in integers, so lag 12860 is the last one computed and the next is 0.
  EXPECT_NE(r[12860], 0.0f);
  EXPECT_EQ(r[12861], 0.0f);
}

TEST(Autocorrelation, OnlyANewBaseLengthEmptiesTheStage) {
  TSignalAutocorrelation acf;
  acf.SetBaseLength(4);
  std::vector<TSamplePair> stream = Ramp(1, 5);
  acf.ProcessBlock(stream.data(), 5);
  // Setting the present value keeps the collected samples, unlike the tone detector's integration
  // count, which restarts on any write.
  acf.SetBaseLength(4);
  EXPECT_EQ(acf.Filled(), 5);
  EXPECT_EQ(acf.Samples()[4], 5.0f);
  acf.SetBaseLength(3);
  EXPECT_EQ(acf.Filled(), 0);
  // Three base lengths of 3 give nine places, all back at 0.
  EXPECT_EQ(acf.Samples().size(), 9u);
  EXPECT_EQ(acf.Samples()[4], 0.0f);

  acf.SetBaseLength(0);
  EXPECT_TRUE(acf.Compute().empty());
  acf.SetRemoveMean(true);
  // With no samples there is no mean to divide out. Without mean removal the same empty stage just
  // returns an empty result.
  EXPECT_THROW(acf.Compute(), core::EZeroDivide);
  EXPECT_THROW(acf.SetBaseLength(-1), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::dsp
