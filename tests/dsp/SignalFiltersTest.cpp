/*
 * Exercises the FIR, 20-pole IIR and resonator stages by feeding them known signals and comparing
 * the output with taps, closed formulas, measured gains or a second run. ProcessBlock overwrites
 * its block, so tests that still need the input keep a copy. Impulses expose the taps and any
 * leftover history, steady tones expose the gain, and noise cut into uneven blocks shows that
 * state carries from one call to the next. Refusal tests expect std::invalid_argument with the bad
 * value in the message, then check that the stage kept its former settings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/SignalFilters.hpp"
#include "support/Signals.hpp"

namespace pellmark::dsp {
namespace {

using ::testing::HasSubstr;
constexpr double kPi = std::numbers::pi;

using test::ExpectSameBlocks;
using test::Noise;
using test::RunInBlocks;
using test::SineWave;

// Amplitude of the component at hz in Re over [from, to), by projection.
double Amplitude(const std::vector<TSamplePair>& y, double hz, int32_t rate, size_t from, size_t to) {
  std::complex<double> sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(y[i].Re) * std::polar(1.0, -2 * kPi * hz * i / rate);
  // For a real sine of amplitude A the sum has a magnitude near A * N / 2, which is why it is
  // doubled and divided by the sample count. A constant projected at 0 Hz would come out doubled,
  // so callers must measure that case in another way.
  return 2 * std::abs(sum) / double(to - from);
}

// Needs n of at least 1, because the first sample is written unconditionally. The im value fills
// Im throughout, so a test can see whether a filter reads it or replaces it.
std::vector<TSamplePair> Impulse(size_t n, float im = 0) {
  std::vector<TSamplePair> block(n, TSamplePair{0, im});
  block[0].Re = 1;
  return block;
}

// ---------------------------------------------------------------------------------------------
// FIR filter

TEST(FirFilter, NewFilterIsARectangularLowPassAt44100) {
  TSignalFIRFilter fir;
  EXPECT_EQ(fir.SampleRate(), 44100);
  EXPECT_EQ(fir.Taps(), 31);
  EXPECT_EQ(fir.PassFreq(), 3000);
  EXPECT_EQ(fir.StopFreq(), 10000);
  EXPECT_EQ(fir.FilterType(), ftLowPass);
  EXPECT_EQ(fir.WindowFunction(), wfRectangular);
  EXPECT_EQ(fir.AllocatedSamples(), 0);
  EXPECT_FLOAT_EQ(fir.NormalisedPass(), 3000.0f / 22050);
}

TEST(FirFilter, TapCountIsMadeOddAndAtMost127) {
  const struct {
    // Even counts go up by one before the cap applies: 32 gives 33, 126 gives 127, while 128 and
    // 200 both end at 127. Zero counts as even and gives 1.
    int32_t set, expected;
  } cases[] = {{32, 33}, {31, 31}, {126, 127}, {127, 127}, {128, 127}, {200, 127}, {0, 1}, {1, 1}, {2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    TSignalFIRFilter fir;
    fir.SetTaps(c.set);
    EXPECT_EQ(fir.Taps(), c.expected);
    // The impulse response is exactly the tap count long.
    std::vector<TSamplePair> block = Impulse(140);
    // 140 samples leave at least 13 past the longest response of 127, so the zero check below has
    // something to look at even there. The centre tap sits at expected / 2, for example index 16
    // for 33 taps.
    fir.ProcessBlock(block.data(), 140);
    EXPECT_NE(block[c.expected / 2].Re, 0.0f);
    for (size_t i = c.expected; i < block.size(); ++i) ASSERT_EQ(block[i].Re, 0.0f) << i;
  }
}

TEST(FirFilter, FrequenciesAreClampedWithTheRateOfTheMoment) {
  const struct {
    // Zero or a negative value selects a quarter of the rate, 11025 / 4 = 2756 in integers.
    // Anything above half the rate is cut to that half, 11025 / 2 = 5512, and the limit itself is
    // accepted.
    int32_t rate, set, expected;
  } cases[] = {{11025, 0, 2756},  {11025, -40, 2756},    {11025, 9000, 5512},  {11025, 5512, 5512},
               {44100, 0, 11025}, {44100, 30000, 22050}, {44100, 22050, 22050}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, set " << c.set);
    TSignalFIRFilter pass;
    pass.SetSampleRate(c.rate);
    pass.SetPassFreq(c.set);
    EXPECT_EQ(pass.PassFreq(), c.expected);

    TSignalFIRFilter stop;
    stop.SetSampleRate(c.rate);
    // A low pass frequency keeps the stop clamp visible. With the default pass of 3000, the
    // expected stop of 2756 would be raised to 3001 instead.
    stop.SetPassFreq(100);
    stop.SetStopFreq(c.set);
    EXPECT_EQ(stop.StopFreq(), c.expected);
  }

  // A later rate change does not clamp again.
  TSignalFIRFilter fir;
  // 20000 is within the 22050 limit at 44100 Hz. After the rate drops it is kept, so the
  // normalised value becomes 20000 / 5512, about 3.63, and callers who want it clamped must set
  // the frequency again after the rate.
  fir.SetPassFreq(20000);
  fir.SetSampleRate(11025);
  EXPECT_EQ(fir.PassFreq(), 20000);
  EXPECT_FLOAT_EQ(fir.NormalisedPass(), 20000.0f / 5512);
}

TEST(FirFilter, DesignRaisesAStopBelowThePassToPassPlusOne) {
  TSignalFIRFilter fir;
  fir.SetPassFreq(3000);
  fir.SetStopFreq(2000);
  EXPECT_EQ(fir.StopFreq(), 3001);

  // The rule also holds from the other side: a stop of 4000 is fine until the pass moves to 5000,
  // and then the stop is pushed to 5001.
  fir.SetStopFreq(4000);
  fir.SetPassFreq(5000);
  EXPECT_EQ(fir.StopFreq(), 5001);

  fir.SetStopFreq(5000);  // equal stays equal
  EXPECT_EQ(fir.StopFreq(), 5000);
}

// The analyser's low-pass settings at 11025 Hz: the cut-off is normalised to 5512, not 5512.5,
// and the Bartlett window leaves the centre tap at the cut-off itself.
TEST(FirFilter, AnalyserLowPassesAreNormalisedToRateDivTwo) {
  const struct {
    int32_t pass, stop, taps;
    double normalised;
  } cases[] = {{1100, 1900, 31, 0.19956},
               {1300, 1600, 59, 0.23585},
               {1200, 1600, 55, 0.21771},
               {1050, 1500, 55, 0.19049},
               {832, 1600, 47, 0.15094}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pass);
    TSignalFIRFilter fir;
    fir.SetSampleRate(11025);
    fir.SetWindowFunction(wfBartlett);
    fir.SetTaps(c.taps);
    fir.SetPassFreq(c.pass);
    fir.SetStopFreq(c.stop);
    // The tolerance is tight enough to tell the two divisors apart: 1100 / 5512 is 0.199565, but
    // 1100 / 5512.5 is 0.199547, which is off by more than 5e-6.
    EXPECT_NEAR(fir.NormalisedPass(), c.normalised, 5e-6);
    EXPECT_EQ(fir.NormalisedPass(), static_cast<float>(c.pass / 5512.0));
    EXPECT_FLOAT_EQ(fir.NormalisedStop(), static_cast<float>(c.stop / 5512.0));

    // The odd tap count gives a true centre, index 15 for 31 taps. The taps must mirror around it
    // bit for bit, which is what gives the filter its linear phase.
    const int32_t m = c.taps / 2;
    EXPECT_EQ(fir.TapValues()[m], fir.NormalisedPass());
    for (int32_t k = 1; k <= m; ++k) ASSERT_EQ(fir.TapValues()[m - k], fir.TapValues()[m + k]) << k;

    // For a low pass the stop frequency shapes nothing.
    const TSignalFIRFilter::TapSet before = fir.TapValues();
    fir.SetStopFreq(5000);
    EXPECT_EQ(fir.TapValues(), before);
  }
}

// Each type against its textbook form: the low pass is fp*sinc(fp*k), the high pass the unit
// impulse minus the low pass, the band pass the difference of two low passes.
TEST(FirFilter, RectangularTapsMatchTheWindowedSincForEveryType) {
  const int32_t rate = 11025, taps = 21, pass = 1100, stop = 2500;
  // Rounded to float and then widened, so the formulas start from the very cut-off the design
  // works with and the 2e-7 tolerance covers just the tap arithmetic.
  const double fp = static_cast<float>(pass / 5512.0);
  const double fs = static_cast<float>(stop / 5512.0);
  // The centre is handled apart because the sinc quotient is 0 / 0 there; its limit is f. For the
  // band pass the centre tap is therefore fs - fp, here 1400 / 5512, about 0.254.
  auto low_pass = [](double f, int k) { return k == 0 ? f : f * std::sin(kPi * f * k) / (kPi * f * k); };
  const struct {
    FilterTypes type;
    std::function<double(int)> expected;
  } cases[] = {
      {ftLowPass, [&](int k) { return low_pass(fp, k); }},
      {ftHighPass, [&](int k) { return (k == 0 ? 1.0 : 0.0) - low_pass(fp, k); }},
      {ftBandPass, [&](int k) { return low_pass(fs, k) - low_pass(fp, k); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    float h[127];
    const TFirCutoffs cutoffs = DesignTaps(c.type, pass, stop, taps, rate, wfRectangular, h);
    EXPECT_EQ(cutoffs.Pass, static_cast<float>(fp));
    EXPECT_EQ(cutoffs.Stop, static_cast<float>(fs));
    for (int i = 0; i < taps; ++i) EXPECT_NEAR(h[i], c.expected(i - taps / 2), 2e-7) << i;
  }
}

TEST(FirFilter, EachWindowIsItsOwnRoutineAndRectangularNone) {
  EXPECT_EQ(WindowRoutineFor(wfRectangular), nullptr);
  const struct {
    WindowFuncs window;
    WindowRoutine routine;
  } cases[] = {{wfBartlett, WinBartlett},
               {wfHann, WinHann},
               {wfHamming, WinHamming},
               {wfBlackmanStd, WinBlackmanStd},
               {wfBlackmanOpt, WinBlackmanOpt}};
  const int32_t taps = 31;
  float plain[127];
  DesignTaps(ftLowPass, 1100, 1900, taps, 11025, wfRectangular, plain);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.window));
    EXPECT_EQ(WindowRoutineFor(c.window), c.routine);
    float windowed[127];
    DesignTaps(ftLowPass, 1100, 1900, taps, 11025, c.window, windowed);
    float expected[127];
    // The routine works in place, so it gets a copy of the unwindowed taps and plain stays usable
    // for the next window. Exact equality holds only if the design applies the window to finished
    // rectangular taps, with no rescaling afterwards.
    std::copy(plain, plain + taps, expected);
    c.routine(expected, taps);
    for (int i = 0; i < taps; ++i) ASSERT_EQ(windowed[i], expected[i]) << i;
  }
}

TEST(FirFilter, ImpulseGivesTheTapsAndConstantGivesTheirSum) {
  TSignalFIRFilter fir;
  fir.SetSampleRate(11025);
  fir.SetWindowFunction(wfHamming);
  fir.SetPassFreq(1100);
  // Im starts at 123 so that the zero expected below must have been written by the filter and
  // cannot be left over from the input.
  std::vector<TSamplePair> block = Impulse(64, 123.0f);
  fir.ProcessBlock(block.data(), 64);
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(block[i].Re, i < 31 ? fir.TapValues()[i] : 0.0f) << i;
    ASSERT_EQ(block[i].Im, 0.0f) << i;
  }

  // The impulse has left the 31-tap history after 64 samples, so this block starts on zeros. From
  // index 30 on the history holds nothing but ones, and the output is the plain sum of the taps.
  double sum = 0;
  for (int i = 0; i < 31; ++i) sum += fir.TapValues()[i];
  EXPECT_GT(std::fabs(sum - 1), 1e-4);  // no rescaling: close to but not 1
  std::vector<TSamplePair> ones(100, TSamplePair{1, -5});
  fir.ProcessBlock(ones.data(), 100);
  for (int i = 31; i < 100; ++i) ASSERT_NEAR(ones[i].Re, sum, 1e-6) << i;
}

TEST(FirFilter, BlocksFilterAsOneStreamAcrossLengthChanges) {
  std::vector<TSamplePair> whole = Noise(3000);
  std::vector<TSamplePair> split = whole;
  TSignalFIRFilter a, b;
  for (TSignalFIRFilter* f : {&a, &b}) {
    f->SetSampleRate(11025);
    f->SetWindowFunction(wfBlackmanOpt);
    f->SetTaps(59);
    f->SetPassFreq(1300);
  }
  a.ProcessBlock(whole.data(), static_cast<int32_t>(whole.size()));
  // Blocks of 1 and 37 are shorter than the 59 taps, so the history has to survive more than one
  // call. A filter that kept just the previous block would differ from the single run.
  RunInBlocks(b, split, {100, 1, 37, 263, 600});
  ExpectSameBlocks(whole, split);
}

// Every setter designs again, also for the present value, and a design starts the history
// from zero; the rate designs only when it changes.
TEST(FirFilter, SettersRestartTheHistoryButAnUnchangedRateDoesNot) {
  const struct {
    const char* name;
    std::function<void(TSignalFIRFilter&)> set;
    bool restarts;
  } cases[] = {
      {"FilterType", [](TSignalFIRFilter& f) { f.SetFilterType(f.FilterType()); }, true},
      {"PassFreq", [](TSignalFIRFilter& f) { f.SetPassFreq(f.PassFreq()); }, true},
      {"StopFreq", [](TSignalFIRFilter& f) { f.SetStopFreq(f.StopFreq()); }, true},
      {"Taps", [](TSignalFIRFilter& f) { f.SetTaps(f.Taps()); }, true},
      {"WindowFunction", [](TSignalFIRFilter& f) { f.SetWindowFunction(f.WindowFunction()); }, true},
      {"same SampleRate", [](TSignalFIRFilter& f) { f.SetSampleRate(f.SampleRate()); }, false},
  };
  // After noise, an impulse shows exactly the taps only if the history was cleared.
  auto restarted = [](TSignalFIRFilter& fir, const std::function<void(TSignalFIRFilter&)>& set) {
    // 50 noise samples are more than the default 31 taps and fill the whole history. If the set
    // call does not clear it, the old samples add to the impulse response and the comparison
    // fails.
    std::vector<TSamplePair> noise = Noise(50);
    fir.ProcessBlock(noise.data(), 50);
    set(fir);
    std::vector<TSamplePair> block = Impulse(50);
    fir.ProcessBlock(block.data(), 50);
    for (int32_t i = 0; i < fir.Taps(); ++i) {
      if (block[i].Re != fir.TapValues()[i]) return false;
    }
    return true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSignalFIRFilter fir;
    EXPECT_EQ(restarted(fir, c.set), c.restarts);
  }

  TSignalFIRFilter fir;
  // 11025 differs from the default 44100, so this rate change does design again. The pass
  // frequency stays 3000 and is normalised to the new half rate.
  EXPECT_TRUE(restarted(fir, [](TSignalFIRFilter& f) { f.SetSampleRate(11025); }));
  EXPECT_EQ(fir.NormalisedPass(), static_cast<float>(3000 / 5512.0));
}

TEST(FirFilter, RefusesTapCountsBelowOneAndRatesBelowTwo) {
  // Zero is not in this list, since SetTaps turns it into 1 as the tap count test shows.
  for (int32_t taps : {-1, -2, -127}) {
    SCOPED_TRACE(taps);
    TSignalFIRFilter fir;
    try {
      fir.SetTaps(taps);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr("tap count " + std::to_string(taps)));
    }
    EXPECT_EQ(fir.Taps(), 31);
  }
  // A rate of 1 is refused along with zero and negatives, because its integer half is 0 and no
  // frequency can be normalised by that.
  for (int32_t rate : {1, 0, -8000}) {
    SCOPED_TRACE(rate);
    TSignalFIRFilter fir;
    TSignalProcessor sink;
    fir.SetDataSink(&sink);
    try {
      fir.SetSampleRate(rate);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr("sample rate " + std::to_string(rate)));
    }
    EXPECT_EQ(fir.SampleRate(), 44100);
    // The sink still reads 0, so a refused rate is not passed downstream before the exception
    // leaves.
    EXPECT_EQ(sink.SampleRate(), 0);
  }
  float h[128];
  // Unlike SetTaps, DesignTaps does not adjust the count: an even 32 and a too large 129 both
  // throw. The second must throw before writing, as h holds 128 values.
  EXPECT_THROW(DesignTaps(ftLowPass, 1000, 2000, 32, 11025, wfRectangular, h), std::invalid_argument);
  EXPECT_THROW(DesignTaps(ftLowPass, 1000, 2000, 129, 11025, wfRectangular, h), std::invalid_argument);
}

TEST(FirQuadFilter, SecondTapSetRunsIntoImAndStartsEqualToTheFirst) {
  TSignalFIRQuadFilter quad;
  quad.SetSampleRate(11025);
  quad.SetWindowFunction(wfHann);
  quad.SetPassFreq(1300);
  // A design fills both sets alike, so until the owner edits the second one, Re and Im carry the
  // same output.
  EXPECT_EQ(quad.TapValues(), quad.QuadTapValues());

  std::vector<TSamplePair> block = Noise(500);
  quad.ProcessBlock(block.data(), 500);
  for (const TSamplePair& p : block) ASSERT_EQ(p.Re, p.Im);

  // The owner's own second tap set: a pure delay of 3 samples.
  quad.QuadTapValues().fill(0.0f);
  quad.QuadTapValues()[3] = 1.0f;
  // Must follow the tap edit. It also clears the history left by the 500 noise samples, without
  // which the first three Im outputs would be old input instead of zero.
  quad.ReloadStates();
  std::vector<TSamplePair> input = Noise(200, 7);
  std::vector<TSamplePair> output = input;
  quad.ProcessBlock(output.data(), 200);
  EXPECT_EQ(output[0].Im, 0.0f);  // restarted from zero history
  for (int i = 3; i < 200; ++i) ASSERT_EQ(output[i].Im, input[i - 3].Re) << i;
  // With an empty history the first output is one product, input times first tap. This shows that
  // editing the second set left the first alone.
  EXPECT_EQ(output[0].Re, input[0].Re * quad.TapValues()[0]);
}

TEST(FirQuadFilter, BlocksFilterAsOneStream) {
  TSignalFIRQuadFilter a, b;
  for (TSignalFIRQuadFilter* q : {&a, &b}) {
    // Makes the second set differ from the first, so Im is a stream of its own in the comparison
    // and not a repeat of Re.
    q->QuadTapValues()[0] = -0.5f;
    q->ReloadStates();
  }
  std::vector<TSamplePair> whole = Noise(1000);
  std::vector<TSamplePair> split = whole;
  a.ProcessBlock(whole.data(), 1000);
  RunInBlocks(b, split, {17, 300, 5});
  ExpectSameBlocks(whole, split);
}

// ---------------------------------------------------------------------------------------------
// 20-pole IIR filter

constexpr double kIirScale = 105.0885015;

TEST(IirFilter20pole, FirstOutputOfAUnitInputIsOneOverTheScale) {
  TSignalIIRFilter20pole iir;
  // Im holds 99 on input, yet both outputs must be equal, so the filter takes its input from Re
  // and writes the result to both parts. The first output is 1 / 105.0885, about 0.0095158.
  std::vector<TSamplePair> block = Impulse(4, 99.0f);
  iir.ProcessBlock(block.data(), 4);
  EXPECT_FLOAT_EQ(block[0].Re, static_cast<float>(1 / kIirScale));
  EXPECT_NEAR(block[0].Re, 0.0095158, 1e-7);
  for (const TSamplePair& p : block) EXPECT_EQ(p.Re, p.Im);
}

// Measured gain of steady tones at 11025 Hz after the transient.
TEST(IirFilter20pole, SteadyToneGainsFollowTheBandPass) {
  const struct {
    // The tones at 1020 and 2620 Hz mark the band edges: 0.73 / 1.032 is about 0.707, or 3 dB
    // below the largest gain in the table.
    double hz, gain;
  } cases[] = {{1020, 0.73}, {1655, 1.032}, {2000, 0.98}, {2400, 0.833}, {2620, 0.73},
               {3000, 0.54}, {4000, 0.09},  {0, 0.0},     {4800, 0.0}};
  constexpr double kTolerance = 0.006;
  const int32_t rate = 11025;
  // Four seconds of signal, of which the second half is measured. Two seconds hold a whole number
  // of cycles for each of these integer frequencies, so the projection is not blurred by a partial
  // cycle.
  const size_t n = 4 * rate;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    TSignalIIRFilter20pole iir;
    // A 0 Hz sine would be silence, so that case feeds a constant of 1000 and reads the last
    // sample, by which time the transient has died away.
    std::vector<TSamplePair> block =
        c.hz == 0 ? std::vector<TSamplePair>(n, TSamplePair{1000, 0}) : SineWave(c.hz, rate, n, 1000);
    iir.ProcessBlock(block.data(), static_cast<int32_t>(n));
    double gain =
        c.hz == 0 ? std::fabs(block[n - 1].Re) / 1000 : Amplitude(block, c.hz, rate, n / 2, n) / 1000;
    EXPECT_NEAR(gain, c.gain, kTolerance);
  }
}

TEST(IirFilter20pole, BlocksFilterAsOneStreamWhateverTheRateAndIm) {
  TSignalIIRFilter20pole a, b;
  std::vector<TSamplePair> whole = Noise(4000);
  std::vector<TSamplePair> split = whole;
  // Im is cleared in one copy only and a rate is set on one filter only. Equal output then shows
  // that neither has a part in the result.
  for (TSamplePair& p : split) p.Im = 0;
  a.ProcessBlock(whole.data(), 4000);
  b.SetSampleRate(44100);
  RunInBlocks(b, split, {1000, 1, 999});
  ExpectSameBlocks(whole, split);
}

// ---------------------------------------------------------------------------------------------
// Resonator design

TEST(Resonator, ExpandRootsAndEvaluation) {
  const TDoubleComplex roots[2] = {MakeComplex(1, 0), MakeComplex(-1, 0)};
  // Filled with 9s so that stale contents would show: ExpandRoots must overwrite every
  // coefficient. Two roots need three places, lowest power first, so (x - 1)(x + 1) gives -1, 0,
  // 1.
  TDoubleComplex p[3] = {MakeComplex(9, 9), MakeComplex(9, 9), MakeComplex(9, 9)};
  ExpandRoots(roots, p);
  const double expected[3] = {-1, 0, 1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p[k].re, expected[k]) << k;
    EXPECT_EQ(p[k].im, 0.0) << k;
  }

  const TDoubleComplex two = EvalPoly(p, MakeComplex(2, 0));  // x^2 - 1 at 2
  EXPECT_EQ(two.re, 3.0);
  const TDoubleComplex j = EvalPoly(p, MakeComplex(0, 1));  // at j: -2
  EXPECT_EQ(j.re, -2.0);
  EXPECT_EQ(j.im, 0.0);
  const TDoubleComplex root[1] = {MakeComplex(0, 1)};
  TDoubleComplex q[2];
  ExpandRoots(root, q);                                              // x - j
  const TDoubleComplex ratio = EvalRatio(p, q, MakeComplex(0, -1));  // -2 / -2j = -j
  EXPECT_NEAR(ratio.re, 0.0, 1e-15);
  EXPECT_NEAR(ratio.im, -1.0, 1e-15);
}

TEST(Resonator, DesignsPlaceGainOneAndZeroPhase) {
  const struct {
    int32_t rate;
    double hz, q, G, A, B;
  } cases[] = {{11025, 2400, 36, 53.6468, -0.962719, 0.395755},
               {44100, 2125, 7, 47.2483, -0.957670, 1.868629},
               {44100, 2975, 7, 34.0394, -0.941245, 1.769456}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    const TResonatorDesign d = DesignResonator(c.rate, c.hz, c.q);
    EXPECT_NEAR(d.Coeffs.G, c.G, 5e-5);
    EXPECT_NEAR(d.Coeffs.A, c.A, 5e-7);
    EXPECT_NEAR(d.Coeffs.B, c.B, 5e-7);
    EXPECT_TRUE(d.Converged);
    EXPECT_GE(d.Steps, 39);
    EXPECT_LE(d.Steps, 46);

    // Response at hz computed afresh from the coefficients: gain 1, phase 0.
    const std::complex<double> z = std::polar(1.0, 2 * kPi * c.hz / c.rate);
    // This is the recursion y[n] = (x[n] - x[n-2]) / G + B * y[n-1] + A * y[n-2] as a transfer
    // function. Its numerator is zero at 0 Hz and at half the rate, and gain 1 with phase 0 at hz
    // means a tone there passes unchanged.
    const std::complex<double> h =
        (1.0 - std::pow(z, -2)) / (d.Coeffs.G * (1.0 - d.Coeffs.B / z - d.Coeffs.A * std::pow(z, -2)));
    EXPECT_NEAR(h.real(), 1.0, 1e-9);
    EXPECT_NEAR(h.imag(), 0.0, 1e-9);
  }

  const TResonatorDesign d = DesignResonator(11025, 2400, 36);
  EXPECT_EQ(d.Steps, 45);
  // For a complex pole pair of radius r and angle t, A is -r * r and B is 2 * r * cos(t), so both
  // can be recovered. The pole lies at 2399.93 Hz, slightly off 2400, because the design aims for
  // zero phase at 2400 and not for a pole exactly there.
  const double r = std::sqrt(-d.Coeffs.A);
  EXPECT_NEAR(r, 0.981183, 5e-7);
  EXPECT_NEAR(std::acos(d.Coeffs.B / (2 * r)) * 11025 / (2 * kPi), 2399.93, 5e-3);
}

TEST(Resonator, SearchNearHalfTheRateStopsAfterFiftySteps) {
  const TResonatorDesign d = DesignResonator(11025, 5000, 1);
  // Running out of steps does not throw. Coefficients still come back, here with the pole driven
  // above 5500 Hz and close to half the rate, so a caller who cares has to look at Converged.
  EXPECT_FALSE(d.Converged);
  EXPECT_EQ(d.Steps, kResonatorMaxSteps);
  EXPECT_NEAR(d.Coeffs.G, 0.438, 5e-4);
  const double r = std::sqrt(-d.Coeffs.A);
  EXPECT_GT(std::acos(d.Coeffs.B / (2 * r)) * 11025 / (2 * kPi), 5500);
}

TEST(Resonator, SteadySineSettlesToItselfAndConstantToZero) {
  const int32_t rate = 11025;
  const TResonatorCoeffs c = DesignResonator(rate, 2400, 36).Coeffs;
  std::vector<float> v(6000), x(6000);
  // RunResonator works in place, so x keeps the input. Gain 1 and phase 0 allow a comparison
  // sample by sample and not merely of amplitudes, once the first 4000 samples have let the
  // transient fade.
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = x[i] = static_cast<float>(1000 * std::sin(2 * kPi * 2400 * i / rate + 0.3));
  TResonatorHistory in{}, out{};
  RunResonator(in, out, v.data(), 3000, c);  // two calls: the histories carry the stream on
  RunResonator(in, out, v.data() + 3000, 3000, c);
  for (size_t i = 4000; i < v.size(); ++i) ASSERT_NEAR(v[i], x[i], 0.01) << i;

  std::vector<float> dc(3000, 500.0f);
  TResonatorHistory in2{}, out2{};
  RunResonator(in2, out2, dc.data(), dc.size(), c);
  EXPECT_NEAR(dc.back(), 0.0f, 1e-3);
  // With empty histories the first output is 500 / G, about 9.3. Checking it rules out a resonator
  // that reaches zero simply by putting out nothing.
  EXPECT_GT(std::fabs(dc[0]), 1.0f);
}

TEST(Resonator, RefusesSettingsThatCannotBePlaced) {
  const struct {
    // The frequency must lie strictly between 0 and half the rate. The half is exact here, so
    // 5512.5 is refused itself, unlike the integer 5512 used by the FIR design.
    int32_t rate;
    double hz, q;
    const char* named;
  } cases[] = {{0, 2400, 36, "sample rate 0"},
               {-11025, 2400, 36, "sample rate -11025"},
               {11025, 0, 36, "frequency 0"},
               {11025, -5, 36, "frequency -5"},
               {11025, 5512.5, 36, "frequency 5512.5"},
               {11025, 6000, 36, "frequency 6000"},
               {11025, 2400, 0, "Q 0"},
               {11025, 2400, -7, "Q -7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    try {
      DesignResonator(c.rate, c.hz, c.q);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.named));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Two-channel resonator

// Lets a test move the rate under the stage without the redesign SetSampleRate would do, so
// whether a setter redesigns shows in the coefficients.
class RateShiftedResonator : public TSignal2ChResonator {
 public:
  // Leaves the coefficients belonging to the old rate on purpose; they stay stale until something
  // designs again.
  void ShiftRate(int32_t rate) { sample_rate_ = rate; }
};

void ExpectCoeffs(const TResonatorCoeffs& got, const TResonatorCoeffs& want) {
  // Exact comparison works because the same rate, frequency and Q run through the same design and
  // give the same bits.
  EXPECT_EQ(got.G, want.G);
  EXPECT_EQ(got.A, want.A);
  EXPECT_EQ(got.B, want.B);
}

TEST(TwoChannelResonator, NewStageHasTheDefaultDesignsAt44100) {
  TSignal2ChResonator res;
  EXPECT_EQ(res.SampleRate(), 44100);
  EXPECT_EQ(res.LeftFrequency(), 2125);
  EXPECT_EQ(res.RightFrequency(), 2975);
  EXPECT_EQ(res.LeftQfactor(), 7);
  EXPECT_EQ(res.RightQfactor(), 7);
  EXPECT_NEAR(res.LeftCoeffs().G, 47.2483, 5e-5);
  EXPECT_NEAR(res.LeftCoeffs().A, -0.957670, 5e-7);
  EXPECT_NEAR(res.LeftCoeffs().B, 1.868629, 5e-7);
  EXPECT_NEAR(res.RightCoeffs().G, 34.0394, 5e-5);
  EXPECT_NEAR(res.RightCoeffs().A, -0.941245, 5e-7);
  EXPECT_NEAR(res.RightCoeffs().B, 1.769456, 5e-7);
}

TEST(TwoChannelResonator, SettersRedesignOnlyForANewValueAndTheRateAlways) {
  const struct {
    const char* name;
    std::function<void(TSignal2ChResonator&, int32_t)> set;
    std::function<int32_t(const TSignal2ChResonator&)> get;
  } cases[] = {
      {"LeftFrequency", &TSignal2ChResonator::SetLeftFrequency, &TSignal2ChResonator::LeftFrequency},
      {"LeftQfactor", &TSignal2ChResonator::SetLeftQfactor, &TSignal2ChResonator::LeftQfactor},
      {"RightFrequency", &TSignal2ChResonator::SetRightFrequency, &TSignal2ChResonator::RightFrequency},
      {"RightQfactor", &TSignal2ChResonator::SetRightQfactor, &TSignal2ChResonator::RightQfactor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RateShiftedResonator res;
    const TResonatorCoeffs left = res.LeftCoeffs(), right = res.RightCoeffs();
    res.ShiftRate(11025);
    c.set(res, c.get(res));  // the present value: no redesign
    ExpectCoeffs(res.LeftCoeffs(), left);
    ExpectCoeffs(res.RightCoeffs(), right);

    c.set(res, c.get(res) + 1);  // a new value: both redesigned at the present rate
    EXPECT_NE(res.LeftCoeffs().B, left.B);
    // The channel whose setting did not change moves too, because its coefficients were still
    // those for 44100 Hz. A setter that designed just its own side would fail here.
    EXPECT_NE(res.RightCoeffs().B, right.B);
    ExpectCoeffs(res.LeftCoeffs(), DesignResonator(11025, res.LeftFrequency(), res.LeftQfactor()).Coeffs);
    ExpectCoeffs(res.RightCoeffs(), DesignResonator(11025, res.RightFrequency(), res.RightQfactor()).Coeffs);
  }

  RateShiftedResonator res;
  res.ShiftRate(11025);
  res.SetSampleRate(44100);  // the rate already held, redesigned all the same
  ExpectCoeffs(res.LeftCoeffs(), DesignResonator(44100, 2125, 7).Coeffs);
  res.ShiftRate(11025);
  res.SetSampleRate(11025);
  ExpectCoeffs(res.RightCoeffs(), DesignResonator(11025, 2975, 7).Coeffs);
}

// Against the kernel run by hand: Re drives both channels, Im is ignored, and a change of
// frequency between blocks keeps the histories.
TEST(TwoChannelResonator, ChannelsAreTwoResonatorsOnRe) {
  TSignal2ChResonator res;
  res.SetSampleRate(11025);
  std::vector<TSamplePair> first = Noise(700), second = Noise(300, 2);
  std::vector<float> left(1000), right(1000);
  // The inputs are copied before ProcessBlock replaces them with the output.
  for (size_t i = 0; i < 700; ++i) left[i] = right[i] = first[i].Re;
  for (size_t i = 0; i < 300; ++i) left[700 + i] = right[700 + i] = second[i].Re;

  TResonatorHistory li{}, lo{}, ri{}, ro{};
  RunResonator(li, lo, left.data(), 700, res.LeftCoeffs());
  RunResonator(ri, ro, right.data(), 700, res.RightCoeffs());
  res.ProcessBlock(first.data(), 700);
  res.SetLeftFrequency(1800);
  // LeftCoeffs is read after SetLeftFrequency and so gives the new design, while li and lo go on
  // from sample 700. Clearing the histories on a redesign would make the outputs part at that
  // sample.
  RunResonator(li, lo, left.data() + 700, 300, res.LeftCoeffs());
  RunResonator(ri, ro, right.data() + 700, 300, res.RightCoeffs());
  res.ProcessBlock(second.data(), 300);

  for (size_t i = 0; i < 1000; ++i) {
    const TSamplePair& p = i < 700 ? first[i] : second[i - 700];
    ASSERT_EQ(p.Re, left[i]) << i;
    ASSERT_EQ(p.Im, right[i]) << i;
  }

  TSignal2ChResonator same;
  // Both channels now share 2125 Hz and a Q of 7, so equal designs fed from Re must give equal Re
  // and Im.
  same.SetRightFrequency(2125);
  std::vector<TSamplePair> block = Noise(400);
  same.ProcessBlock(block.data(), 400);
  for (const TSamplePair& p : block) ASSERT_EQ(p.Re, p.Im);
}

TEST(TwoChannelResonator, BlocksFilterAsOneStream) {
  TSignal2ChResonator a, b;
  std::vector<TSamplePair> whole = Noise(2000);
  std::vector<TSamplePair> split = whole;
  a.ProcessBlock(whole.data(), 2000);
  RunInBlocks(b, split, {512, 3, 1000});
  ExpectSameBlocks(whole, split);
}

TEST(TwoChannelResonator, RefusedSettingsLeaveTheStageAsItWas) {
  // 22050 is exactly half of the default rate and so already too high. A rate of 4000 fails
  // through the settings already held: its half is 2000, below the left channel's 2125.
  const struct {
    const char* named;
    std::function<void(TSignal2ChResonator&)> set;
  } cases[] = {
      {"frequency 0", [](TSignal2ChResonator& r) { r.SetLeftFrequency(0); }},
      {"frequency 22050", [](TSignal2ChResonator& r) { r.SetRightFrequency(22050); }},
      {"Q 0", [](TSignal2ChResonator& r) { r.SetLeftQfactor(0); }},
      {"Q -1", [](TSignal2ChResonator& r) { r.SetRightQfactor(-1); }},
      {"half the sample rate", [](TSignal2ChResonator& r) { r.SetSampleRate(4000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    TSignal2ChResonator res;
    TSignalProcessor sink;
    res.SetDataSink(&sink);
    try {
      c.set(res);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.named));
    }
    // A refused call must leave nothing half changed: rate, frequencies, Q factors and
    // coefficients all still match the defaults, and the sink has not been told of a new rate.
    EXPECT_EQ(res.SampleRate(), 44100);
    EXPECT_EQ(sink.SampleRate(), 0);
    EXPECT_EQ(res.LeftFrequency(), 2125);
    EXPECT_EQ(res.RightFrequency(), 2975);
    EXPECT_EQ(res.LeftQfactor(), 7);
    EXPECT_EQ(res.RightQfactor(), 7);
    ExpectCoeffs(res.LeftCoeffs(), DesignResonator(44100, 2125, 7).Coeffs);
    ExpectCoeffs(res.RightCoeffs(), DesignResonator(44100, 2975, 7).Coeffs);
  }
}

}  // namespace
}  // namespace pellmark::dsp
