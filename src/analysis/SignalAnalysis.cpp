#include "analysis/SignalAnalysis.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/Errors.hpp"
#include "core/Format.hpp"
#include "core/Rounding.hpp"
#include "dsp/SignalDetectors.hpp"
#include "dsp/SignalFilters.hpp"

namespace pellmark::analysis {

namespace {

using Clock = std::chrono::steady_clock;
using core::Format;

constexpr int32_t kAnalysisRate = 11025;
constexpr int32_t kAnalysisSeconds = 9;
constexpr int32_t kCheckSeconds = 2;

// The Meteosat line prints its two thresholds like the others; its third condition is not
// printed.
constexpr const char* kToneLine = "  %d Hz tone: average: %.3f (req: %.3f),  peak: %.3f (req: %.3f)";

// In the order of TAnalysisRun. The first two runs' tone lines differ from the rest in their
// spelling and spacing, as the log has always shown them.
constexpr std::array<TAnalysisRunSettings, 5> kRuns = {{
    {.PassFreq = 1100,
     .StopFreq = 1900,
     .Taps = 31,
     .Seconds = 9,
     .AverageDivisor = 2,
     .Frequency = 256,
     .IntegrationCycles = 12,
     .ToneAverageReq = 0.095f,
     .TonePeakReq = 0.08f,
     .Header = "Meteor/Resurs analysis: mean signal: %f",
     .ToneLine = "  %d Hz tone: averge: %.3f (req: %.3f),  peak: %.3f (req: %.3f)"},
    {.PassFreq = 1300,
     .StopFreq = 1600,
     .Taps = 59,
     .Seconds = 3,
     .AverageDivisor = 4,
     .Frequency = 1200,
     .IntegrationCycles = 50,
     .ToneAverageReq = 0.045f,
     .TonePeakReq = 0.065f,
     .Header = "OKEAN analysis: mean signal: %f",
     .ToneLine = "  %d Hz tone: average:  %.3f (req: %.3f),  peak: %.3f (req: %.3f)"},
    {.PassFreq = 1200,
     .StopFreq = 1600,
     .Taps = 55,
     .Seconds = 2,
     .AverageDivisor = 4,
     .Frequency = 1200,
     .IntegrationCycles = 12,
     .ToneAverageReq = 0.06f,
     .TonePeakReq = 0.04f,
     .Header = "Okean-0 analysis: mean signal: %f",
     .ToneLine = kToneLine},
    {.PassFreq = 1050,
     .StopFreq = 1500,
     .Taps = 55,
     .Seconds = 2,
     .AverageDivisor = 4,
     .Frequency = 840,
     .IntegrationCycles = 7,
     .ToneAverageReq = 0.046f,
     .TonePeakReq = 0.06f,
     .Header = "Meteosat analysis: mean signal: %f",
     .ToneLine = kToneLine},
    {.PassFreq = 832,
     .StopFreq = 1600,
     .Taps = 47,
     .Seconds = 2,
     .AverageDivisor = 2,
     .Frequency = 832,
     .IntegrationCycles = 7,
     .ToneAverageReq = 0.015f,
     .TonePeakReq = 0.057f,
     .Header = "NOAA analysis: mean signal: %f",
     .ToneLine = kToneLine},
}};

float SecondsSince(Clock::time_point start) {
  return std::chrono::duration<float>(Clock::now() - start).count();
}

// t[i] for any i >= 0 or below, the period repeating both ways.
float Circular(std::span<const float> t, int64_t i) {
  const auto length = static_cast<int64_t>(t.size());
  const int64_t r = i % length;
  return t[static_cast<size_t>(r < 0 ? r + length : r)];
}

// The analysis chain of one AnalyseFile call: built once, re-tuned between runs, freed with
// the call whichever way it leaves.
class TAnalysisChain {
 public:
  TAnalysisChain(dsp::TSignalAverage& avg, const dsp::TMessageHandler& message_handler)
      : average_(avg), source_(message_handler) {
    source_.SetAGC(false);
    source_.SetChannelSelect(dsp::TChannelSelect::chMonoToBoth);
    const TAnalysisRunSettings& first = AnalysisRunSettings(TAnalysisRun::arMeteorResurs);
    fir_.SetFilterType(dsp::ftLowPass);
    fir_.SetWindowFunction(dsp::wfBartlett);
    fir_.SetPassFreq(first.PassFreq);
    fir_.SetStopFreq(first.StopFreq);
    fir_.SetTaps(first.Taps);
    tone_.SetFrequency(first.Frequency);
    tone_.SetIntegrationCount(AnalysisIntegrationCount(TAnalysisRun::arMeteorResurs, kAnalysisRate));
    source_.SetDataSink(&iir_);
    iir_.SetDataSink(&demod_);
    demod_.SetDataSink(&fir_);
    fir_.SetDataSink(&tone_);
    tone_.SetDataSink(&average_);
  }

  // The settings of a later run, in the order the stages expect them.
  void Tune(TAnalysisRun run) {
    const TAnalysisRunSettings& s = AnalysisRunSettings(run);
    fir_.SetPassFreq(s.PassFreq);
    fir_.SetStopFreq(s.StopFreq);
    fir_.SetTaps(s.Taps);
    average_.SetLength(kAnalysisRate / s.AverageDivisor);
    tone_.SetFrequency(s.Frequency);
    tone_.SetIntegrationCount(AnalysisIntegrationCount(run, kAnalysisRate));
  }

  THistoryStatistics Play(TAnalysisRun run, const std::string& file_name, int32_t start_sample,
                          TAnalysisLog* log) {
    const TAnalysisRunSettings& s = AnalysisRunSettings(run);
    source_.PlayFile(file_name, s.Seconds * kAnalysisRate, start_sample);
    const THistoryStatistics stats = HistoryStatistics(average_.MeanRe(), average_.MeanIm());
    if (log) {
      log->push_back(Format(s.Header, stats.MeanSignal));
      log->push_back(Format(s.ToneLine, tone_.Frequency(), stats.ToneAverage, s.ToneAverageReq,
                            stats.TonePeak, s.TonePeakReq));
    }
    return stats;
  }

  int32_t IntegrationCount() const { return tone_.IntegrationCount(); }

 private:
  dsp::TSignalAverage& average_;
  dsp::TSignalSource source_;
  dsp::TSignalIIRFilter20pole iir_;
  dsp::TSignalSyncDemod demod_;
  dsp::TSignalToneDetect2 tone_;
  dsp::TSignalFIRFilter fir_;
};

// Meteor puts its staircase right at the burst, Resurs about 0.412 s after it; equal scores,
// and a flat folded ratio without a burst to find, give Meteor.
TSatelliteClass MeteorOrResurs(const dsp::TSignalAverage& avg, float tone_peak, int32_t integration_count) {
  const std::optional<int32_t> centre = BurstCentre(avg.MeanIm(), tone_peak, integration_count);
  if (!centre) return scMeteor;
  const float at_burst = StaircaseScore(avg.MeanRe(), *centre, -0.0025f, kAnalysisRate);
  const float later = StaircaseScore(avg.MeanRe(), *centre, 0.412f, kAnalysisRate);
  return MeteorOrResursByScore(at_burst, later);
}

void Append(TAnalysisLog* log, const char* line) {
  if (log) log->push_back(line);
}

}  // namespace

TSatelliteClass MeteorOrResursByScore(float at_burst, float later) {
  return at_burst > later ? scResurs : scMeteor;
}

int DoubleSpeedScore(const TDoubleSpeedEvidence& e) {
  int score = 0;
  if (e.Q1 > 0.8 * e.Q2 && e.Q3 > 0.8 * e.Q2 && e.Q1 > 0 && e.Q3 > 0 && e.Q1 > 0.22 * e.A0 &&
      e.Q3 > 0.22 * e.A0) {
    score = 6;
  }
  if (score == 6 && e.Q2 > 0.95 * e.Q1 && e.Q3 > 0.95 * e.Q2) score = 7;
  if (0.055 * e.SmoothedMax > e.SmoothedMin) ++score;
  if (0.68 * e.SmoothedMax >= e.Mean) ++score;
  return score;
}

bool SuggestsDoubleSpeed(const TDoubleSpeedEvidence& evidence) { return DoubleSpeedScore(evidence) >= 7; }

THistoryStatistics HistoryStatistics(std::span<const float> mean_re, std::span<const float> mean_im) {
  if (mean_re.size() != mean_im.size()) {
    throw std::invalid_argument("HistoryStatistics: the folded signal and ratio differ in length");
  }
  const size_t length = mean_im.size();
  if (length == 0) throw core::EZeroDivide("HistoryStatistics over an empty period");
  float s = 0;
  float r = 0;
  float largest = -1e10f;
  float smallest = 1e10f;
  for (size_t i = 0; i < length; ++i) {
    s = s + mean_re[i];
    const float t = mean_im[i];
    if (t > largest) largest = t;
    if (t < smallest) smallest = t;
    r = static_cast<float>(static_cast<double>(r) + std::sqrt(static_cast<double>(t)));
  }
  const double l = static_cast<double>(length);
  return {static_cast<float>(s / l), static_cast<float>(r / l),
          static_cast<float>((static_cast<double>(smallest) + largest) * 0.5)};
}

std::optional<int32_t> BurstCentre(std::span<const float> mean_im, float threshold,
                                   int32_t integration_count) {
  const auto length = static_cast<int64_t>(mean_im.size());
  if (length == 0) return std::nullopt;
  const auto t = [&](int64_t i) { return Circular(mean_im, i); };
  int64_t i = 1;
  int64_t steps = 0;
  while (t(i) >= threshold) {
    if (++steps > length) return std::nullopt;
    ++i;
  }
  steps = 0;
  do {
    if (++steps > length) return std::nullopt;
    ++i;
  } while (!(t(i) > threshold));
  const int64_t rise = i;
  int64_t j = rise + 100;
  steps = 0;
  do {
    if (++steps > length) return std::nullopt;
    ++j;
  } while (!(t(j) < threshold));
  const int64_t fall = j;
  return static_cast<int32_t>((rise + 100 + fall) / 2 + integration_count);
}

float StaircaseScore(std::span<const float> mean_re, int32_t p, float offset, int32_t sample_rate) {
  if (mean_re.empty()) throw core::EZeroDivide("StaircaseScore over an empty period");
  const auto m = [&](int64_t i) { return Circular(mean_re, i); };
  const int32_t n = core::RoundToEven32(12.0L * sample_rate / 256);
  float sum = 0;
  for (int32_t k = 0; k < n; ++k) sum = sum + m(int64_t{p} - k);
  const float reference = static_cast<float>(2.0 * sum / n);
  if (reference == 0.0f) throw core::EZeroDivide("StaircaseScore: the reference level is 0");
  int64_t q = p + core::RoundToEven(static_cast<long double>(sample_rate) * offset);
  const int32_t step = core::RoundToEven32(sample_rate * 0.00389L);
  float score = 0;
  for (int k = 7; k >= 0; --k) {
    q += step;
    float five = 0;
    for (int d = 1; d <= 5; ++d) five = five + m(q + d);
    const float level = five / 5.0f / reference;
    score = score + std::fabs(level - static_cast<float>(k) / 8.0f);
  }
  return score;
}

const TAnalysisRunSettings& AnalysisRunSettings(TAnalysisRun run) { return kRuns[static_cast<size_t>(run)]; }

int32_t AnalysisIntegrationCount(TAnalysisRun run, int32_t sample_rate) {
  const TAnalysisRunSettings& s = AnalysisRunSettings(run);
  return core::RoundToEven32(static_cast<long double>(s.IntegrationCycles) * sample_rate / s.Frequency);
}

bool ToneTestPasses(TAnalysisRun run, const THistoryStatistics& statistics, bool force_fax) {
  const TAnalysisRunSettings& s = AnalysisRunSettings(run);
  const float average = statistics.ToneAverage;
  const float peak = statistics.TonePeak;
  const bool passes = average > s.ToneAverageReq && peak > s.TonePeakReq;
  switch (run) {
    case TAnalysisRun::arOkean:
    case TAnalysisRun::arOkeanO:
      return passes && !force_fax;
    case TAnalysisRun::arMeteosat:
      return passes && static_cast<double>(peak) > 0.8 * static_cast<double>(average);
    default:
      return passes;
  }
}

int32_t AnalysisStartSample(int32_t total_samples, int32_t length, float position) {
  return core::RoundToEven32((static_cast<long double>(total_samples) - length) * position);
}

int32_t CheckDoubleSpeed(const std::string& file_name, bool& is_double_speed, float position, float& elapsed,
                         int32_t total_samples, int32_t sample_rate, int32_t resonator_frequency,
                         TAnalysisLog* log, std::vector<float>* dest,
                         const dsp::TMessageHandler& message_handler) {
  elapsed = 0;
  is_double_speed = false;
  const int32_t sr = sample_rate;
  const int32_t check_length = kCheckSeconds * sr;
  const int32_t a = sr / 2;

  dsp::TSignalSource source(message_handler);
  source.SetAGC(false);
  source.SetChannelSelect(dsp::TChannelSelect::chMonoToBoth);
  dsp::TSignalHilbertAMDetector detector;
  detector.SetCarrierFrequency(2400);
  detector.SetBandwidth(1300);
  detector.SetFilterTaps(31);
  detector.SetWindowFunction(dsp::wfBlackmanOpt);
  detector.SetSampleRate(sr);
  // The resonator only exists when it is asked for.
  std::unique_ptr<dsp::TSignal2ChResonator> resonator;
  if (resonator_frequency != 0) {
    resonator = std::make_unique<dsp::TSignal2ChResonator>();
    resonator->SetLeftFrequency(resonator_frequency);
    resonator->SetRightFrequency(resonator_frequency);
    resonator->SetLeftQfactor(7);
    resonator->SetRightQfactor(7);
  }
  dsp::TSignalAutocorrelation autocorrelation;
  autocorrelation.SetBaseLength(a);

  if (total_samples < check_length) return 0;
  // The peak search reads up to lag sr + sr div 20, which needs a rate of a few hertz at least.
  if (static_cast<int64_t>(sr) + sr / 20 >= 3 * static_cast<int64_t>(a)) {
    throw std::invalid_argument("CheckDoubleSpeed: sample rate " + std::to_string(sr) + " Hz is too low");
  }

  source.SetDataSink(&detector);
  if (resonator) {
    detector.SetDataSink(resonator.get());
    resonator->SetDataSink(&autocorrelation);
  } else {
    detector.SetDataSink(&autocorrelation);
  }

  const Clock::time_point start = Clock::now();
  source.PlayFile(file_name, check_length, AnalysisStartSample(total_samples, check_length, position));
  autocorrelation.SetRemoveMean(true);
  const std::span<const float> acf = autocorrelation.Compute();

  int32_t peak_lag = sr;
  float best = static_cast<float>(acf[sr] + 0.0001);
  for (int32_t i = sr - sr / 20; i <= sr + sr / 20; ++i) {
    if (acf[i] > best) {
      best = acf[i];
      peak_lag = i;
    }
  }
  const double a0 = acf[0];
  const double q1 = acf[peak_lag / 4];
  const double q2 = acf[peak_lag / 2];
  const double q3 = acf[(3 * peak_lag) / 4];

  const double mean = autocorrelation.Mean();
  const double smoothed_min = autocorrelation.SmoothedMin();
  const double smoothed_max = autocorrelation.SmoothedMax();
  is_double_speed = SuggestsDoubleSpeed({a0, q1, q2, q3, mean, smoothed_min, smoothed_max});

  elapsed = SecondsSince(start);

  if (log) {
    const double b = best;
    const char* what = "CheckDoubleSpeed: correlation ratio";
    log->push_back(Format("  ACF for F = %dHz:  acf[0] = %f,  [t/2]=%f,  [t]=%f,  [3t/2]=%f",
                          resonator_frequency, core::CheckedDivide(a0, b, what),
                          core::CheckedDivide(q1, b, what), core::CheckedDivide(q2, b, what),
                          core::CheckedDivide(q3, b, what)));
    // Silence, or nothing played, leaves no peak to compare with.
    if (smoothed_max == 0) {
      log->push_back("  ACF:  minimum n/a,  mean n/a of peak signal");
    } else {
      log->push_back(Format("  ACF:  minimum %.1f%%,  mean %.1f%% of peak signal",
                            100 * smoothed_min / smoothed_max, 100 * mean / smoothed_max));
    }
    log->push_back(is_double_speed ? "  ACF suggests double-speed (4/second) signal)"
                                   : "  ACF does not suggest double-speed signal");
  }
  if (dest) dest->assign(acf.begin(), acf.begin() + 2 * static_cast<ptrdiff_t>(a));
  return peak_lag;
}

TSatelliteClass AnalyseFile(const std::string& file_name, bool force_fax, float position,
                            int32_t& tone_frequency, dsp::TSignalAverage* avg, float& elapsed,
                            TAnalysisLog* log, const dsp::TMessageHandler& message_handler) {
  tone_frequency = 0;
  TSatelliteClass result = scUnknown;
  if (avg == nullptr) throw TAnalyserError("Error in AnalyseFile: \"avg\" must be assigned.");
  int32_t sr = 0;
  int32_t total_samples = 0;
  if (!dsp::GetWaveFileInfo(file_name, sr, total_samples)) {
    throw TAnalyserError("Error in AnalyseFile: Can't get wave file information.");
  }
  if (sr != kAnalysisRate) throw TAnalyserError("Error in AnalyseFile: Expect sample rate to be 11025.");
  if (total_samples < kAnalysisSeconds * sr) {
    throw TAnalyserError("Error in AnalyseFile: Need more samples than there are in the wave file.");
  }

  // One start for every run, placed for the 9-second first run.
  const int32_t start_sample = AnalysisStartSample(total_samples, kAnalysisSeconds * sr, position);
  if (log) log->push_back(Format("Signal analysis at %f into the file...", position));
  avg->SetLength(sr / 2);
  TAnalysisChain chain(*avg, message_handler);
  const Clock::time_point start = Clock::now();

  const THistoryStatistics meteor = chain.Play(TAnalysisRun::arMeteorResurs, file_name, start_sample, log);
  if (ToneTestPasses(TAnalysisRun::arMeteorResurs, meteor, force_fax)) {
    tone_frequency = 256;
    result = MeteorOrResurs(*avg, meteor.TonePeak, chain.IntegrationCount());
    Append(log, result == scResurs ? "  analyser recognised Resurs" : "  analyser recognised Meteor");
  } else {
    Append(log, "Analysis - checking auto-correlation");
    bool is_double_speed = false;
    float discarded = 0;
    CheckDoubleSpeed(file_name, is_double_speed, position, discarded, total_samples, sr, 0, log, nullptr,
                     message_handler);
    const auto run_passes = [&](TAnalysisRun run) {
      chain.Tune(run);
      return ToneTestPasses(run, chain.Play(run, file_name, start_sample, log), force_fax);
    };
    if (is_double_speed) {
      if (run_passes(TAnalysisRun::arOkean)) {
        result = scOkean;
        tone_frequency = 1200;
        Append(log, "  analyser recognised OKEAN (piano key)");
      } else {
        result = scSich;
        tone_frequency = 0;
        avg->Reset();
        Append(log, "  analyser recognised SICH (2 x speed - OKEAN or SICH)");
        if (run_passes(TAnalysisRun::arOkeanO)) {
          result = scOkeanO;
          tone_frequency = 1200;
          Append(log, "  analyser recognised OKEAN-0");
        } else if (run_passes(TAnalysisRun::arMeteosat)) {
          result = scMeteosat;
          tone_frequency = 840;
          Append(log, "  analyser recognised Meteosat");
        } else if (force_fax) {
          result = scWEFAX;
          tone_frequency = 0;
          Append(log, "  analyser recognised generic WEFAX");
        }
      }
    } else if (run_passes(TAnalysisRun::arNOAA)) {
      result = scNOAA;
      tone_frequency = 832;
      Append(log, "  analyser recognised NOAA APT");
    } else {
      avg->Reset();
    }
  }

  elapsed = SecondsSince(start);
  return result;
}

}  // namespace pellmark::analysis
