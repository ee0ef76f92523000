/*
 * Checks how a recording's satellite class is found, from the single formulas up to complete runs
 * over WAV files. The formula tests feed hand-made numbers that sit exactly on a boundary; the
 * complete runs take synthesised recordings from Recordings and go through Analyse, which gathers
 * class, tone, folded average, log and messages into one TOutcome. CheckDoubleSpeed is also called
 * directly, because it takes the length and rate from its caller. Recordings are shared by the
 * whole program and must not be changed by a test. The log tests also depend on the locale
 * variables, which their fixture clears first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/SignalAnalysis.hpp"
#include "core/Errors.hpp"
#include "dsp/WaveCommon.hpp"
#include "support/Locales.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"
#include "synth/Synth.hpp"

namespace pellmark::analysis {
namespace {

using synth::TSynthClass;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The one rate AnalyseFile accepts; the first test below offers 22050 to see it refused.
constexpr int32_t kRate = 11025;
// 99225 frames, the nine seconds of the longest run (Meteor/Resurs), and so the shortest file
// AnalyseFile takes.
constexpr int32_t kAnalysisLength = 9 * kRate;

// A synthesised recording, written once per class and length for the whole test program.
class Recordings {
 public:
  // Without a frame count the recording lasts 60 seconds. The class, the frame count (0 for none)
  // and the noise level form the key, so calls with equal arguments share one file.
  static std::string Path(TSynthClass c, std::optional<int32_t> frames = std::nullopt, double snr_db = 30) {
    // Built on the first call and kept until the program ends, so the folder and the paths handed
    // out stay good from one test to the next.
    static Recordings instance;
    const std::string key = std::string(synth::SynthClassKey(c)) + "-" + std::to_string(frames.value_or(0)) +
                            "-" + std::to_string(snr_db);
    // try_emplace leaves an existing entry alone; added is true only for a new key, and then the
    // empty path is filled in below.
    auto [it, added] = instance.paths_.try_emplace(key);
    if (added) {
      synth::TSynthOptions options;
      options.Class = c;
      // Ten frames more than asked for, so that rounding the duration in seconds cannot leave the
      // recording short; the resize below then cuts it to the exact count. Tests at the edge of
      // the allowed length depend on that.
      options.Duration = frames ? (*frames + 10.0) / kRate : 60.0;
      options.SnrDb = snr_db;
      synth::TRecording recording = synth::Synthesise(options);
      if (frames) recording.Samples.resize(static_cast<size_t>(*frames));
      it->second = (instance.dir_ / (key + ".wav")).string();
      synth::WriteWave(it->second, recording);
    }
    return it->second;
  }

 private:
  test::TempDir dir_;
  std::map<std::string, std::string> paths_;
};

// A 16-bit mono file of the given frames, all of one value.
std::string ConstantWav(const test::TempDir& dir, const std::string& name, int32_t frames,
                        uint32_t rate = kRate, int16_t value = 0) {
  const std::vector<int16_t> samples(static_cast<size_t>(frames), value);
  test::WavFormat format;
  format.SampleRate = rate;
  return test::WriteFile(dir / name, test::PcmWav(format, test::Samples16(samples))).string();
}

// What one call of AnalyseFile leaves behind. The tone starts at -1, a value no test expects, so
// an expected 0 shows that the analyser itself wrote it.
struct TOutcome {
  TSatelliteClass Class = scUnknown;
  int32_t ToneFrequency = -1;
  std::vector<float> MeanRe;
  std::vector<float> MeanIm;
  TAnalysisLog Log;
  std::vector<std::string> Messages;
};

// Runs AnalyseFile on its own average and copies the results out, so two outcomes can be compared
// after the calls. Without a log the analyser gets a null pointer and outcome.Log stays empty. An
// exception passes straight through, so tests that expect one call AnalyseFile directly.
TOutcome Analyse(const std::string& file, float position = 0.5f, bool force_fax = false,
                 bool with_log = true) {
  TOutcome outcome;
  dsp::TSignalAverage avg;
  // Starts below zero, so the check after the call fails if the analyser never sets it.
  float elapsed = -1;
  outcome.Class = AnalyseFile(
      file, force_fax, position, outcome.ToneFrequency, &avg, elapsed, with_log ? &outcome.Log : nullptr,
      [&](const std::string& text, const std::string&) { outcome.Messages.push_back(text); });
  EXPECT_GE(elapsed, 0.0f);
  outcome.MeanRe.assign(avg.MeanRe().begin(), avg.MeanRe().end());
  outcome.MeanIm.assign(avg.MeanIm().begin(), avg.MeanIm().end());
  return outcome;
}

// Compares exactly, without a tolerance: a cleared average holds true zeros, while even a faint
// result does not. An empty vector counts as all zero.
bool AllZero(const std::vector<float>& v) {
  for (float x : v) {
    if (x != 0.0f) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Checks made before anything is built

TEST(AnalyseFile, ChecksRaiseTheAnalyserErrorBeforeAnythingRuns) {
  test::TempDir dir;
  // Twice the frames at twice the rate: still nine seconds, and more frames than needed, so the
  // rate is the one thing wrong with it.
  const std::string fast = ConstantWav(dir, "fast.wav", 2 * kAnalysisLength, 22050);
  // 99224 frames, one too few.
  const std::string short_one = ConstantWav(dir, "short.wav", kAnalysisLength - 1);
  struct Case {
    std::string file;
    bool with_average;
    const char* message;
  };
  // The first two cases also fix the order of the checks: with both the average and the file
  // missing, it is the average that is reported.
  const Case cases[] = {
      {(dir / "missing.wav").string(), false, "Error in AnalyseFile: \"avg\" must be assigned."},
      {(dir / "missing.wav").string(), true, "Error in AnalyseFile: Can't get wave file information."},
      {fast, true, "Error in AnalyseFile: Expect sample rate to be 11025."},
      {short_one, true, "Error in AnalyseFile: Need more samples than there are in the wave file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    dsp::TSignalAverage avg;
    // The tone and the elapsed time start at odd values to tell apart what a refused call resets
    // and what it leaves: the tone becomes 0, while the time keeps its 42.
    int32_t tone = 1234;
    float elapsed = 42;
    TAnalysisLog log;
    try {
      AnalyseFile(c.file, false, 0.5f, tone, c.with_average ? &avg : nullptr, elapsed, &log);
      ADD_FAILURE() << "no error";
    } catch (const TAnalyserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(tone, 0);
    EXPECT_EQ(elapsed, 42);
    // Not even the heading line is logged, and the average has not been given a length.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(avg.Length(), 0);
  }
}

TEST(AnalyseFile, FailuresWhileTheChainRunsReachTheCallerUnchanged) {
  test::TempDir dir;
  // All zeros: every stage passes zeros on and the tone detector finds no variance.
  const std::string silent = ConstantWav(dir, "silent.wav", kAnalysisLength);
  dsp::TSignalAverage avg;
  int32_t tone = 5;
  float elapsed = 42;
  // The error keeps its own type here, unlike the refused arguments above, which arrive as
  // TAnalyserError.
  EXPECT_THROW(AnalyseFile(silent, false, 0.5f, tone, &avg, elapsed, nullptr), core::EZeroDivide);
  EXPECT_EQ(elapsed, 42);

  // A file that cannot be opened for playing, in the double-speed check, which has no check of
  // its own before it plays.
  bool is_double = true;
  // The length is passed in as 60 seconds, so the missing file first shows when it is played.
  // is_double goes in as true and must come back false even though the call throws.
  EXPECT_THROW(CheckDoubleSpeed((dir / "missing.wav").string(), is_double, 0.5f, elapsed, 60 * kRate, kRate,
                                0, nullptr, nullptr),
               dsp::EWaveInError);
  EXPECT_FALSE(is_double);
}

TEST(AnalyseFile, AFileThePlayerRefusesIsUnknownAndLeavesTheAverageAtZero) {
  test::TempDir dir;
  test::WavFormat format;
  format.FormatTag = 3;  // IEEE float: the information reads, the player refuses it
  format.BitsPerSample = 32;
  // Four bytes to a sample make this exactly 99225 frames, so the file passes the length check and
  // gets as far as the player.
  const std::string file =
      test::WriteFile(dir / "float.wav", test::PcmWav(format, std::string(4 * kAnalysisLength, '\x01')))
          .string();
  const TOutcome outcome = Analyse(file);
  // The refusal arrives as messages and an ordinary result, not as an exception; Analyse would let
  // an exception through and fail the test.
  EXPECT_EQ(outcome.Class, scUnknown);
  EXPECT_EQ(outcome.ToneFrequency, 0);
  EXPECT_TRUE(AllZero(outcome.MeanRe));
  EXPECT_TRUE(AllZero(outcome.MeanIm));
  EXPECT_THAT(outcome.Messages, testing::Each(HasSubstr("not a PCM file")));
  EXPECT_EQ(outcome.Messages.size(), 3u) << "the two runs and the double-speed check";
  // Nothing played: no envelope, so no percentages either.
  EXPECT_THAT(outcome.Log, testing::Contains("  ACF:  minimum n/a,  mean n/a of peak signal"));
}

// ---------------------------------------------------------------------------------------------
// Where the stretch starts

TEST(AnalysisStartSample, RoundsToNearestWithTiesToEven) {
  // The frames beyond the analysed length are multiplied by the position and rounded. 5 x 0.5 =
  // 2.5 goes down to 2 and 7 x 0.5 = 3.5 goes up to 4, both to the even neighbour; rounding halves
  // up would give 3 for the first.
  struct Case {
    int32_t extra;
    float position;
    int32_t start;
  };
  const Case cases[] = {{5, 0.5f, 2}, {7, 0.5f, 4},    {5, 0.4f, 2},      {5, 0.6f, 3},
                        {0, 1.0f, 0}, {1000, 0.0f, 0}, {1000, 1.0f, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(AnalysisStartSample(kAnalysisLength + c.extra, kAnalysisLength, c.position), c.start)
        << c.extra << " at " << c.position;
  }
}

// The folded result shows the frame the runs started at: 5 extra frames at 0.5 start where 0.4
// starts (frame 2), not where 0.6 does (frame 3); with no extra frame every position starts at 0.
TEST(AnalyseFile, EveryRunStartsAtTheRoundedStartSample) {
  // All three calls read the same cached file, so a difference in the folded average can come only
  // from the start frame.
  const TOutcome half = Analyse(Recordings::Path(TSynthClass::Meteor, kAnalysisLength + 5), 0.5f);
  const TOutcome two_fifths = Analyse(Recordings::Path(TSynthClass::Meteor, kAnalysisLength + 5), 0.4f);
  const TOutcome three_fifths = Analyse(Recordings::Path(TSynthClass::Meteor, kAnalysisLength + 5), 0.6f);
  // Checked before the averages are compared: an unrecognised recording leaves them all zero, and
  // two such results would be equal whatever their start.
  EXPECT_EQ(half.Class, scMeteor);
  EXPECT_EQ(half.MeanIm, two_fifths.MeanIm);
  EXPECT_EQ(half.MeanRe, two_fifths.MeanRe);
  EXPECT_NE(half.MeanRe, three_fifths.MeanRe);

  // With exactly the needed length there is nothing to shift, so positions 0 and 1 must give the
  // same folded average.
  const std::string exact = Recordings::Path(TSynthClass::Meteor, kAnalysisLength);
  const TOutcome start = Analyse(exact, 0.0f);
  const TOutcome end = Analyse(exact, 1.0f);
  EXPECT_EQ(start.Class, scMeteor);
  EXPECT_EQ(start.MeanRe, end.MeanRe);
  EXPECT_EQ(start.MeanIm, end.MeanIm);
}

// ---------------------------------------------------------------------------------------------
// The statistics and the tests

TEST(HistoryStatistics, AveragesTheSignalAndTheToneAmplitudeAndCentresTheRange) {
  const std::vector<float> m = {1, 2, 3, 6};
  // These are squared amplitudes: their roots 0.2, 0.5, 1 and 0.3 average to 0.5. The peak figure
  // uses the values as they are, halfway between the smallest and the largest: (0.04 + 1) / 2 =
  // 0.52.
  const std::vector<float> t = {0.04f, 0.25f, 1, 0.09f};
  const THistoryStatistics s = HistoryStatistics(m, t);
  EXPECT_EQ(s.MeanSignal, 3.0f);
  EXPECT_FLOAT_EQ(s.ToneAverage, (0.2f + 0.5f + 1 + 0.3f) / 4);
  EXPECT_FLOAT_EQ(s.TonePeak, (0.04f + 1) / 2);
  // An empty history has no mean, and the division by its count of zero is reported as an error.
  EXPECT_THROW(HistoryStatistics({}, {}), core::EZeroDivide);
}

// Thresholds compare strictly: a statistic equal to one fails, the next single up passes. The
// thresholds are written out here, so a wrong one in the table fails too.
TEST(ToneTestPasses, ThresholdsAreStrict) {
  const struct {
    TAnalysisRun run;
    float average, peak;
  } cases[] = {
      {TAnalysisRun::arMeteorResurs, 0.095f, 0.08f}, {TAnalysisRun::arOkean, 0.045f, 0.065f},
      {TAnalysisRun::arOkeanO, 0.06f, 0.04f},        {TAnalysisRun::arMeteosat, 0.046f, 0.06f},
      {TAnalysisRun::arNOAA, 0.015f, 0.057f},
  };
  // The next float above x. The 1.0 only gives the direction, which works because the thresholds
  // are all below it.
  const auto up = [](float x) { return std::nextafter(x, 1.0f); };
  for (const auto& c : cases) {
    SCOPED_TRACE(AnalysisRunSettings(c.run).Header);
    // One passing case and two that each hold a single statistic at its threshold, so both
    // comparisons are tested apart. Meteosat's further demand stays out of the way here: 0.8 x
    // 0.046 is about 0.037, well under a peak of 0.06.
    EXPECT_TRUE(ToneTestPasses(c.run, {0, up(c.average), up(c.peak)}, false));
    EXPECT_FALSE(ToneTestPasses(c.run, {0, c.average, up(c.peak)}, false));
    EXPECT_FALSE(ToneTestPasses(c.run, {0, up(c.average), c.peak}, false));
  }
  // Meteosat also wants the peak above 0.8 of the average, strictly: 0.5 against 0.625.
  EXPECT_FALSE(ToneTestPasses(TAnalysisRun::arMeteosat, {0, 0.625f, 0.5f}, false));
  EXPECT_TRUE(ToneTestPasses(TAnalysisRun::arMeteosat, {0, 0.625f, up(0.5f)}, false));
  // Fax recordings are never Okean or Okean-O; the other runs do not care.
  EXPECT_FALSE(ToneTestPasses(TAnalysisRun::arOkean, {0, 1, 1}, true));
  // An average and a peak of 1 clear every threshold in the table, so only the fax flag can make
  // these fail.
  EXPECT_FALSE(ToneTestPasses(TAnalysisRun::arOkeanO, {0, 1, 1}, true));
  EXPECT_TRUE(ToneTestPasses(TAnalysisRun::arMeteosat, {0, 1, 1}, true));
  EXPECT_TRUE(ToneTestPasses(TAnalysisRun::arMeteorResurs, {0, 1, 1}, true));
  EXPECT_TRUE(ToneTestPasses(TAnalysisRun::arNOAA, {0, 1, 1}, true));
}

// Every row of the run table against the values the thresholds were tuned with.
TEST(AnalysisRunSettings, EachRunHasItsFiltersToneAndLengths) {
  const struct {
    TAnalysisRun run;
    int32_t pass, stop, taps, seconds, divisor, frequency, cycles;
    const char* header;
  } rows[] = {
      {TAnalysisRun::arMeteorResurs, 1100, 1900, 31, 9, 2, 256, 12,
       "Meteor/Resurs analysis: mean signal: %f"},
      {TAnalysisRun::arOkean, 1300, 1600, 59, 3, 4, 1200, 50, "OKEAN analysis: mean signal: %f"},
      {TAnalysisRun::arOkeanO, 1200, 1600, 55, 2, 4, 1200, 12, "Okean-0 analysis: mean signal: %f"},
      {TAnalysisRun::arMeteosat, 1050, 1500, 55, 2, 4, 840, 7, "Meteosat analysis: mean signal: %f"},
      {TAnalysisRun::arNOAA, 832, 1600, 47, 2, 2, 832, 7, "NOAA analysis: mean signal: %f"},
  };
  for (const auto& row : rows) {
    // The header doubles as the trace text, so a failure names the run it belongs to.
    const TAnalysisRunSettings& s = AnalysisRunSettings(row.run);
    SCOPED_TRACE(row.header);
    EXPECT_EQ(s.PassFreq, row.pass);
    EXPECT_EQ(s.StopFreq, row.stop);
    EXPECT_EQ(s.Taps, row.taps);
    EXPECT_EQ(s.Seconds, row.seconds);
    EXPECT_EQ(s.AverageDivisor, row.divisor);
    EXPECT_EQ(s.Frequency, row.frequency);
    EXPECT_EQ(s.IntegrationCycles, row.cycles);
    EXPECT_STREQ(s.Header, row.header);
  }
}

// The count is the number of samples in the run's whole cycles: cycles x rate / frequency, rounded
// once at the end. Meteor/Resurs gives 12 x 11025 / 256 = 516.8, so 517; Meteosat gives 7 x 11025
// / 840 = 91.9, so 92. Rounding the samples of one cycle first would give 12 x 43 = 516 and 7 x 13
// = 91 instead.
TEST(AnalysisRunSettings, IntegrationCountsRoundTheQuotient) {
  EXPECT_EQ(AnalysisIntegrationCount(TAnalysisRun::arMeteorResurs, kRate), 517);
  EXPECT_EQ(AnalysisIntegrationCount(TAnalysisRun::arOkean, kRate), 459);
  EXPECT_EQ(AnalysisIntegrationCount(TAnalysisRun::arOkeanO, kRate), 110);
  EXPECT_EQ(AnalysisIntegrationCount(TAnalysisRun::arMeteosat, kRate), 92);
  EXPECT_EQ(AnalysisIntegrationCount(TAnalysisRun::arNOAA, kRate), 93);
}

// ---------------------------------------------------------------------------------------------
// Meteor or Resurs

std::vector<float> Burst(size_t length, size_t from, size_t to) {
  // A tone ratio of 1 from `from` up to but not including `to`, and 0 elsewhere. `to` may exceed
  // the length: Burst(1000, 900, 1151) fills 900 to 999 and then 0 to 150, one burst across the
  // end of the period.
  std::vector<float> t(length, 0.0f);
  for (size_t i = from; i < to; ++i) t[i % length] = 1.0f;
  return t;
}

// The arguments are the ratio over one period, the level that separates burst from gap, and a
// delay added to the result. The first case works out as 900 / 2 + 517 = 967. The second gives
// 1075 + 517 = 1592, beyond the period of 1000, so a position from here has to be wrapped before
// it is used as an index.
TEST(BurstCentre, FindsTheMiddleOfTheFirstFullBurstPlusTheDelay) {
  // Rise 300, Fall 500: (300 + 100 + 500) div 2 + 517.
  EXPECT_EQ(BurstCentre(Burst(1000, 300, 500), 0.5f, 517), 967);
  // A burst across the end of the period: the walk leaves the one it starts in, and positions
  // are not reduced: Rise 900, Fall 1151.
  EXPECT_EQ(BurstCentre(Burst(1000, 900, 1151), 0.5f, 517), (900 + 100 + 1151) / 2 + 517);
  // The end is looked for from 101 positions after the rise: Fall 401 for a short burst.
  EXPECT_EQ(BurstCentre(Burst(1000, 300, 350), 0.5f, 0), (300 + 100 + 401) / 2);
  // A flat ratio has no edge to find.
  EXPECT_EQ(BurstCentre(std::vector<float>(1000, 0.25f), 0.25f, 517), std::nullopt);
  // Here the ratio lies below the level throughout, while in the call before it equals the level;
  // neither gives a rise.
  EXPECT_EQ(BurstCentre(std::vector<float>(1000, 0.25f), 0.5f, 517), std::nullopt);
}

// Twice the mean before p is 1, and the eight five-position means after p + offset fall 7/8,
// 6/8 ... 0 exactly, so the score there is 0.
std::vector<float> Staircase(int32_t p, float offset) {
  // One period of 5512 samples, half a second. The untouched 0.5 serves as the reference before p.
  std::vector<float> m(kRate / 2, 0.5f);
  const int32_t length = static_cast<int32_t>(m.size());
  // The offset is in seconds and is rounded to whole samples: -0.0025 becomes -28 and 0.412
  // becomes 4542.
  int32_t q = p + static_cast<int32_t>(std::nearbyint(kRate * static_cast<double>(offset)));
  for (int k = 7; k >= 0; --k) {
    // The steps lie 43 samples apart and only five samples of each are written. For p = 5000 and
    // -0.0025, q starts at 4972, so 7/8 goes to 5016 to 5020 and the final 0 to 5317 to 5321.
    q += 43;
    // Reduced twice because % keeps the sign of a negative position in C++. For p = 5000 and 0.412
    // the first index is 9586, which becomes 4074.
    for (int d = 1; d <= 5; ++d) m[((q + d) % length + length) % length] = k / 8.0f;
  }
  return m;
}

// The score measures how far the levels lie from the expected staircase, so lower is better. A
// flat signal gives 2: its level of 1/2 differs from 7/8, 6/8 ... 0 by 3, 2, 1, 0, 1, 2, 3 and 4
// eighths, 16 eighths in all.
TEST(StaircaseScore, IsZeroWhereTheStaircaseIsAndGrowsElsewhere) {
  const int32_t p = 5000;  // the staircases wrap around the end of the period
  const std::vector<float> meteor = Staircase(p, -0.0025f);
  const std::vector<float> resurs = Staircase(p, 0.412f);
  EXPECT_EQ(StaircaseScore(meteor, p, -0.0025f, kRate), 0.0f);
  EXPECT_EQ(StaircaseScore(resurs, p, 0.412f, kRate), 0.0f);
  // Each staircase is scored at the other's offset: the wrong one must stand out by more than 1,
  // not just differ from 0.
  EXPECT_GT(StaircaseScore(meteor, p, 0.412f, kRate), 1.0f);
  EXPECT_GT(StaircaseScore(resurs, p, -0.0025f, kRate), 1.0f);
  // Against a flat signal at the reference's half, every step's level is 1/2.
  EXPECT_FLOAT_EQ(StaircaseScore(std::vector<float>(5512, 3.0f), p, 0.412f, kRate),
                  3.5f / 8 + 2.5f / 8 + 1.5f / 8 + 0.5f / 8 + 0.5f / 8 + 1.5f / 8 + 2.5f / 8 + 3.5f / 8);
  // The levels are taken relative to the mean before p, so a reference of zero cannot be divided
  // by.
  EXPECT_THROW(StaircaseScore(std::vector<float>(5512, 0.0f), p, 0.412f, kRate), core::EZeroDivide);
}

// ---------------------------------------------------------------------------------------------
// The double-speed check

// Around each boundary of the score, from evidence that scores exactly 7 with nothing to spare
// (Q1 = Q2 = Q3 = 1: the 6, lifted to 7; no deep dips; the mean too high for the last point).
TEST(DoubleSpeedScore, BoundariesOfEachPointAndTheLiftFromSixToSeven) {
  const TDoubleSpeedEvidence base{
      .A0 = 1, .Q1 = 1, .Q2 = 1, .Q3 = 1, .Mean = 1, .SmoothedMin = 1, .SmoothedMax = 1};
  // Applies one change to a copy of the base evidence, so the cases cannot affect each other and
  // each shows only what differs.
  const auto with = [&](auto change) {
    TDoubleSpeedEvidence e = base;
    change(e);
    return e;
  };
  // The neighbouring doubles above and below x; HUGE_VAL only sets the direction. The boundaries
  // are thus tested to the last bit, which is why the cases choose products that come out exact.
  const auto above = [](double x) { return std::nextafter(x, HUGE_VAL); };
  const auto below = [](double x) { return std::nextafter(x, -HUGE_VAL); };
  const struct {
    const char* what;
    TDoubleSpeedEvidence evidence;
    int score;
  } cases[] = {
      {"equal quarters: 6 lifted to 7", base, 7},
      // Q1 and Q3 against 0.8 Q2 (Q2 = 1.25 makes 0.8 Q2 exactly 1, and stops the lift).
      {"Q1 = 0.8 Q2 alone", with([](auto& e) { e.Q2 = 1.25, e.Q3 = 2; }), 0},
      {"Q3 = 0.8 Q2 alone", with([](auto& e) { e.Q1 = 2, e.Q2 = 1.25; }), 0},
      {"Q2 just under 1.25: 6, the lift fails at 0.95 Q1", with([&](auto& e) { e.Q2 = below(1.25); }), 6},
      // Q1 and Q3 above 0.22 A0 (0.22 x 100 is 22 exactly in doubles).
      {"Q1 = Q3 = 0.22 A0", with([](auto& e) { e.A0 = 100, e.Q1 = e.Q2 = e.Q3 = 22; }), 0},
      {"Q1 = Q3 just above 0.22 A0", with([&](auto& e) { e.A0 = 100, e.Q1 = e.Q2 = e.Q3 = above(22); }), 7},
      {"Q1 = 0.22 A0 alone", with([](auto& e) { e.A0 = 100, e.Q1 = 22, e.Q2 = 23, e.Q3 = 23; }), 0},
      {"Q3 = 0.22 A0 alone", with([](auto& e) { e.A0 = 100, e.Q1 = 23, e.Q2 = 23, e.Q3 = 22; }), 0},
      // Both above 0 as well (the other tests hold with a negative A0 and Q2).
      {"Q1 not above 0 alone", with([](auto& e) { e.A0 = -10, e.Q1 = -0.5, e.Q2 = -1, e.Q3 = 1; }), 0},
      {"Q3 not above 0 alone", with([](auto& e) { e.A0 = -10, e.Q1 = 1, e.Q2 = -1, e.Q3 = -0.5; }), 0},
      {"Q1 and Q3 not above 0", with([](auto& e) { e.Q1 = e.Q2 = e.Q3 = 0, e.A0 = -1; }), 0},
      // The lift: Q2 > 0.95 Q1 and Q3 > 0.95 Q2 (0.95 x 20 is 19 exactly).
      {"Q2 = 0.95 Q1: stays 6", with([](auto& e) { e.Q1 = 20, e.Q2 = 19, e.Q3 = 19; }), 6},
      {"Q2 just above 0.95 Q1: 7", with([&](auto& e) { e.Q1 = 20, e.Q2 = above(19), e.Q3 = 19; }), 7},
      {"Q3 = 0.95 Q2: stays 6", with([](auto& e) { e.Q1 = 20, e.Q2 = 20, e.Q3 = 19; }), 6},
      {"Q3 just above 0.95 Q2: 7", with([&](auto& e) { e.Q1 = 20, e.Q2 = 20, e.Q3 = above(19); }), 7},
      // Deep dips: 0.055 SmoothedMax > SmoothedMin, strictly.
      {"SmoothedMin = 0.055 SmoothedMax", with([](auto& e) { e.SmoothedMin = 0.055; }), 7},
      {"SmoothedMin just under it", with([&](auto& e) { e.SmoothedMin = below(0.055); }), 8},
      {"deep dips alone make no double speed", with([](auto& e) { e.Q1 = 0, e.SmoothedMin = 0; }), 1},
      // The mean: 0.68 SmoothedMax >= Mean, equal counts.
      {"Mean = 0.68 SmoothedMax", with([](auto& e) { e.Mean = 0.68; }), 8},
      {"Mean just above it", with([&](auto& e) { e.Mean = above(0.68); }), 7},
      {"6 with the mean point reaches 7", with([](auto& e) { e.Q2 = 1.2, e.Mean = 0.5; }), 7},
      {"6 plus both: 8", with([](auto& e) { e.Q2 = 1.2, e.Mean = 0.5, e.SmoothedMin = 0; }), 8},
      {"all four: 9", with([](auto& e) { e.Mean = 0.5, e.SmoothedMin = 0; }), 9},
      {"both points without the pattern: 2, not double speed",
       with([](auto& e) { e.Q1 = -1, e.Mean = 0.5, e.SmoothedMin = 0; }), 2},
  };
  for (const auto& c : cases) {
    // Traced for Q2 = 1.2 and Mean = 0.5: 0.8 x 1.2 = 0.96 lies under Q1 and Q3, which gives 6. Q3
    // = 1 is not above 0.95 x 1.2 = 1.14, so there is no lift. The mean is within 0.68, which adds
    // 1 and makes 7.
    EXPECT_EQ(DoubleSpeedScore(c.evidence), c.score) << c.what;
    // Double speed starts at 7, so the quarter pattern is required: the two remaining points alone
    // reach only 2.
    EXPECT_EQ(SuggestsDoubleSpeed(c.evidence), c.score >= 7) << c.what;
  }
}

// The scores are distances, as in StaircaseScore. The first must be strictly greater than the
// second to give Resurs; one float above is enough, and a tie stays with Meteor.
TEST(MeteorOrResurs, AnEqualScoreIsMeteorAndOnlyAWorseMatchAtTheBurstIsResurs) {
  EXPECT_EQ(MeteorOrResursByScore(0.5f, 0.5f), scMeteor);
  EXPECT_EQ(MeteorOrResursByScore(0.0f, 0.0f), scMeteor);
  EXPECT_EQ(MeteorOrResursByScore(std::nextafter(0.5f, 1.0f), 0.5f), scResurs);
  EXPECT_EQ(MeteorOrResursByScore(std::nextafter(0.5f, 0.0f), 0.5f), scMeteor);
  EXPECT_EQ(MeteorOrResursByScore(3.0f, 1.0f), scResurs);
}

TEST(CheckDoubleSpeed, FourLinesASecondCorrelateAtEveryQuarterOfTheLag) {
  struct Case {
    TSynthClass c;
    bool double_speed;
  };
  for (const Case& c : {Case{TSynthClass::Okean, true}, Case{TSynthClass::Sich, true},
                        Case{TSynthClass::NOAA, false}, Case{TSynthClass::Meteor, false}}) {
    SCOPED_TRACE(synth::SynthClassKey(c.c));
    const std::string file = Recordings::Path(c.c);
    // Starts as the opposite of the expected answer, so a call that leaves it alone fails the
    // test.
    bool is_double = !c.double_speed;
    float elapsed = -1;
    TAnalysisLog log;
    std::vector<float> dest;
    const int32_t lag = CheckDoubleSpeed(file, is_double, 0.5f, elapsed, 60 * kRate, kRate, 0, &log, &dest);
    EXPECT_EQ(is_double, c.double_speed);
    // The lag is one second, give or take 551 samples, for double-speed and normal recordings
    // alike; the verdict rests on the quarters of that lag and not on its length.
    EXPECT_NEAR(lag, kRate, kRate / 20);
    EXPECT_GT(elapsed, 0.0f);
    EXPECT_EQ(dest.size(), 11024u);
    // An assertion that ends the test, because the lines below index the log.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_THAT(
        log[0],
        MatchesRegex("  ACF for F = 0Hz:  acf\\[0\\] = -?[0-9]+[.,][0-9]{2},  \\[t/2\\]=-?[0-9]+[.,][0-9]{2},"
                     "  \\[t\\]=-?[0-9]+[.,][0-9]{2},  \\[3t/2\\]=-?[0-9]+[.,][0-9]{2}"));
    EXPECT_THAT(log[1],
                MatchesRegex("  ACF:  minimum [0-9]+[.,][0-9]%,  mean [0-9]+[.,][0-9]% of peak signal"));
    // The closing bracket without a partner is part of the logged text and has to match.
    EXPECT_EQ(log[2], c.double_speed ? "  ACF suggests double-speed (4/second) signal)"
                                     : "  ACF does not suggest double-speed signal");

    // The same answer without a log.
    bool again = !is_double;
    // Neither the log nor the copied correlation may influence the result, so a call with both
    // left out must find the same lag and verdict.
    EXPECT_EQ(CheckDoubleSpeed(file, again, 0.5f, elapsed, 60 * kRate, kRate, 0, nullptr, nullptr), lag);
    EXPECT_EQ(again, is_double);
  }
}

TEST(CheckDoubleSpeed, NeedsTwoSecondsAndStartsAtZeroWithExactlyThat) {
  const std::string file = Recordings::Path(TSynthClass::Okean);
  bool is_double = true;
  float elapsed = -1;
  TAnalysisLog log;
  // One frame short of two seconds is not an error: the lag is 0, the flag is cleared, the elapsed
  // time is set to 0 and nothing is logged.
  EXPECT_EQ(CheckDoubleSpeed(file, is_double, 0.5f, elapsed, 2 * kRate - 1, kRate, 0, &log, nullptr), 0);
  EXPECT_FALSE(is_double);
  EXPECT_EQ(elapsed, 0.0f);
  EXPECT_TRUE(log.empty());

  std::vector<float> at_start, at_end;
  // The length argument decides the start, not the 60 seconds the file really holds. With exactly
  // two seconds given there are no spare frames, so positions 0 and 1 start at the same sample.
  CheckDoubleSpeed(file, is_double, 0.0f, elapsed, 2 * kRate, kRate, 0, nullptr, &at_start);
  CheckDoubleSpeed(file, is_double, 1.0f, elapsed, 2 * kRate, kRate, 0, nullptr, &at_end);
  EXPECT_EQ(at_start, at_end);
  std::vector<float> later;
  // A thousand spare frames at position 1 move the start to sample 1000, which must show in the
  // correlation.
  CheckDoubleSpeed(file, is_double, 1.0f, elapsed, 2 * kRate + 1000, kRate, 0, nullptr, &later);
  EXPECT_NE(at_start, later);
}

TEST(CheckDoubleSpeed, AResonatorCanStandBeforeTheCorrelation) {
  bool is_double = false;
  float elapsed = 0;
  TAnalysisLog log;
  std::vector<float> plain, resonated;
  const std::string file = Recordings::Path(TSynthClass::Okean);
  // The two calls differ in the resonator frequency, 0 and then 1200, apart from the log; as the
  // log does not alter the correlation, a difference comes from the resonator.
  CheckDoubleSpeed(file, is_double, 0.5f, elapsed, 60 * kRate, kRate, 0, nullptr, &plain);
  CheckDoubleSpeed(file, is_double, 0.5f, elapsed, 60 * kRate, kRate, 1200, &log, &resonated);
  ASSERT_FALSE(log.empty());
  EXPECT_THAT(log[0], HasSubstr("  ACF for F = 1200Hz:  acf[0] = "));
  EXPECT_NE(plain, resonated);
}

// ---------------------------------------------------------------------------------------------
// Every class the synthesiser makes

struct ClassCase {
  TSynthClass Synth;
  bool ForceFax;
  TSatelliteClass Expected;
  int32_t Tone;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClassCase; without it a failed case is shown as raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os) {
  *os << synth::SynthClassKey(c.Synth) << (c.ForceFax ? " as fax" : "");
}

class ClassTable : public ::testing::TestWithParam<ClassCase> {};

// The thirty decibels are the default noise level of Recordings::Path.
TEST_P(ClassTable, ARecordingAtThirtyDecibelsIsRecognised) {
  const ClassCase& c = GetParam();
  const std::string file = Recordings::Path(c.Synth);
  const TOutcome logged = Analyse(file, 0.5f, c.ForceFax, true);
  // Compared by name, so that a failure shows readable classes, with the log beside them.
  EXPECT_EQ(SatelliteClassName(logged.Class), SatelliteClassName(c.Expected))
      << testing::PrintToString(logged.Log);
  EXPECT_EQ(logged.ToneFrequency, c.Tone);
  EXPECT_THAT(logged.Log.front(), MatchesRegex("Signal analysis at 0[.,]50 into the file\\.\\.\\."));

  // Without a log: the same result, tone and folded average.
  const TOutcome quiet = Analyse(file, 0.5f, c.ForceFax, false);
  EXPECT_EQ(quiet.Class, logged.Class);
  EXPECT_EQ(quiet.ToneFrequency, logged.ToneFrequency);
  EXPECT_EQ(quiet.MeanRe, logged.MeanRe);
  EXPECT_EQ(quiet.MeanIm, logged.MeanIm);
  // The average is handed to one run after another, so an unknown recording must not leave the
  // last failed run's data in it.
  if (c.Expected == scUnknown) {
    EXPECT_TRUE(AllZero(logged.MeanRe) && AllZero(logged.MeanIm)) << "a failed NOAA run clears the average";
  }
}

// The fax flag changes the double-speed results. An Okean recording passes its 1200 Hz test
// without the flag; with it both Okean tests are refused, the Meteosat tone is missing too, and
// WEFAX remains. A WEFAX recording not marked as fax is double speed without a matching tone and
// so ends as Sich. The classes at normal speed give the same result either way.
INSTANTIATE_TEST_SUITE_P(
    Synthesised, ClassTable,
    testing::Values(
        ClassCase{TSynthClass::Meteor, false, scMeteor, 256},
        ClassCase{TSynthClass::Resurs, false, scResurs, 256},
        ClassCase{TSynthClass::NOAA, false, scNOAA, 832}, ClassCase{TSynthClass::Okean, false, scOkean, 1200},
        ClassCase{TSynthClass::Sich, false, scSich, 0}, ClassCase{TSynthClass::OkeanO, false, scOkeanO, 1200},
        ClassCase{TSynthClass::Meteosat, false, scMeteosat, 840},
        ClassCase{TSynthClass::WEFAX, false, scSich, 0}, ClassCase{TSynthClass::Noise, false, scUnknown, 0},
        // As fax: double speed ends as Meteosat or WEFAX; the rest as before.
        ClassCase{TSynthClass::WEFAX, true, scWEFAX, 0}, ClassCase{TSynthClass::Sich, true, scWEFAX, 0},
        ClassCase{TSynthClass::Okean, true, scWEFAX, 0}, ClassCase{TSynthClass::OkeanO, true, scWEFAX, 0},
        ClassCase{TSynthClass::Meteosat, true, scMeteosat, 840},
        ClassCase{TSynthClass::Meteor, true, scMeteor, 256},
        ClassCase{TSynthClass::Resurs, true, scResurs, 256}, ClassCase{TSynthClass::NOAA, true, scNOAA, 832},
        ClassCase{TSynthClass::Noise, true, scUnknown, 0}));

// ---------------------------------------------------------------------------------------------
// The log

// Puts the locale variables back as the test found them.
class AnalyserLog : public ::testing::Test {
 protected:
  // LC_ALL overrides the other two, but a leftover LC_NUMERIC or LANG would count wherever it is
  // unset, so all three are cleared before each test.
  void SetUp() override {
    for (const char* name : kNames) env_.Unset(name);
  }
  // Returns false when the locale is not installed, and the caller then skips its test. Only the
  // environment is changed, without a setlocale call, so the analyser has to pick up the decimal
  // sign from there.
  static bool UseDecimalComma() {
    if (!test::LocaleInstalled(test::kDecimalComma)) return false;
    setenv("LC_ALL", test::kDecimalComma, 1);
    return true;
  }

  static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  test::ScopedEnv env_;
};

// The list is matched line for line and in order, so an extra or missing line fails as well: the
// heading, two lines of the first run, four of the double-speed check, two of the NOAA run and the
// verdict.
TEST_F(AnalyserLog, NoaaGoesThroughTheDoubleSpeedCheckToTheNoaaRun) {
  setenv("LC_ALL", "C", 1);
  const TOutcome outcome = Analyse(Recordings::Path(TSynthClass::NOAA), 0.5f);
  // The point is escaped and a comma is not accepted, so these patterns also prove that the C
  // locale was used. MatchesRegex has to match the whole line.
  const char* number = "-?[0-9]+\\.[0-9]{2}";
  const char* three = "[0-9]\\.[0-9]{3}";
  EXPECT_THAT(outcome.Log,
              ElementsAre("Signal analysis at 0.50 into the file...",
                          MatchesRegex(std::string("Meteor/Resurs analysis: mean signal: ") + number),
                          MatchesRegex(std::string("  256 Hz tone: averge: ") + three +
                                       " \\(req: 0\\.095\\),  peak: " + three + " \\(req: 0\\.080\\)"),
                          "Analysis - checking auto-correlation", HasSubstr("  ACF for F = 0Hz:  acf[0] = "),
                          HasSubstr("  ACF:  minimum "), "  ACF does not suggest double-speed signal",
                          MatchesRegex(std::string("NOAA analysis: mean signal: ") + number),
                          MatchesRegex(std::string("  832 Hz tone: average: ") + three +
                                       " \\(req: 0\\.015\\),  peak: " + three + " \\(req: 0\\.057\\)"),
                          "  analyser recognised NOAA APT"));
}

TEST_F(AnalyserLog, DoubleSpeedRunsLogTheirOwnLinesAndTheSichVerdictOnTheWay) {
  if (!UseDecimalComma()) GTEST_SKIP() << test::kDecimalComma << " is not installed";
  // Position 0.25 brings the decimal sign into the heading too, which must read 0,25.
  const TOutcome outcome = Analyse(Recordings::Path(TSynthClass::OkeanO), 0.25f);
  const char* three = "[0-9],[0-9]{3}";
  // Ends the test on another class, because the fixed log positions below hold only for this path:
  // 0 is the heading, 1 and 2 the first run, 3 the announcement of the check and 4 to 6 its
  // results.
  ASSERT_EQ(outcome.Class, scOkeanO);
  EXPECT_EQ(outcome.Log.front(), "Signal analysis at 0,25 into the file...");
  EXPECT_THAT(outcome.Log[4],
              MatchesRegex("  ACF for F = 0Hz:  acf\\[0\\] = [0-9]+,[0-9]{2},  \\[t/2\\]=.*"));
  EXPECT_THAT(outcome.Log[5],
              MatchesRegex("  ACF:  minimum [0-9]+,[0-9]%,  mean [0-9]+,[0-9]% of peak signal"));
  EXPECT_THAT(std::vector<std::string>(outcome.Log.begin() + 6, outcome.Log.end()),
              ElementsAre("  ACF suggests double-speed (4/second) signal)",
                          MatchesRegex("OKEAN analysis: mean signal: [0-9]+,[0-9]{2}"),
                          MatchesRegex(std::string("  1200 Hz tone: average:  ") + three +
                                       " \\(req: 0,045\\),  peak: " + three + " \\(req: 0,065\\)"),
                          "  analyser recognised SICH (2 x speed - OKEAN or SICH)",
                          MatchesRegex("Okean-0 analysis: mean signal: [0-9]+,[0-9]{2}"),
                          MatchesRegex(std::string("  1200 Hz tone: average: ") + three +
                                       " \\(req: 0,060\\),  peak: " + three + " \\(req: 0,040\\)"),
                          "  analyser recognised OKEAN-0"));
}

TEST_F(AnalyserLog, FaxEndsWithTheMeteosatRunAndTheWefaxVerdict) {
  setenv("LC_ALL", "C", 1);
  const TOutcome outcome = Analyse(Recordings::Path(TSynthClass::WEFAX), 0.5f, true);
  // Guards the step of three lines back from the end of the log.
  ASSERT_GE(outcome.Log.size(), 4u);
  // With the fax flag the provisional Sich verdict is still logged, although the class returned in
  // the end is WEFAX.
  EXPECT_THAT(outcome.Log, testing::Contains("  analyser recognised SICH (2 x speed - OKEAN or SICH)"));
  const std::vector<std::string> last(outcome.Log.end() - 3, outcome.Log.end());
  EXPECT_THAT(last,
              ElementsAre(MatchesRegex("Meteosat analysis: mean signal: [0-9]+\\.[0-9]{2}"),
                          MatchesRegex("  840 Hz tone: average: [0-9]\\.[0-9]{3} \\(req: 0\\.046\\),  peak: "
                                       "[0-9]\\.[0-9]{3} \\(req: 0\\.060\\)"),
                          "  analyser recognised generic WEFAX"));
}

TEST_F(AnalyserLog, MeteorAndResursEndAfterTheFirstRun) {
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(Analyse(Recordings::Path(TSynthClass::Meteor)).Log.back(), "  analyser recognised Meteor");
  const TOutcome resurs = Analyse(Recordings::Path(TSynthClass::Resurs));
  // The heading, the mean, the tone and the verdict: a recognised Meteor or Resurs ends the
  // analysis before the double-speed check writes anything.
  EXPECT_EQ(resurs.Log.size(), 4u);
  EXPECT_EQ(resurs.Log.back(), "  analyser recognised Resurs");
}

}  // namespace
}  // namespace pellmark::analysis
