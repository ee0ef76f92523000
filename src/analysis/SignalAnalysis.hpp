#pragma once
// The satellite classifier: names the kind of transmission a WAV recording carries.
//
// AnalyseFile demodulates a 9-second stretch of an 11025 Hz recording (source, 20-pole band
// pass, envelope demodulator, low pass, tone detector, the caller's average) and folds the
// tone detector's power ratio over the line period. A run passes when the folded ratio's mean
// amplitude (ToneAverage) and the midpoint of its range (TonePeak) both exceed the run's
// thresholds, strictly. The 256 Hz run decides Meteor or Resurs by where the grey staircase
// sits after the burst; failing that, the double-speed check (an autocorrelation of the
// 2400 Hz envelope) sends the recording either to the 1200 Hz and 840 Hz runs at four lines a
// second (Okean, Okean-O, Meteosat; Sich or WEFAX when none passes) or to the 832 Hz NOAA run.
// The stages are built once per call, re-tuned between runs and freed on every way out; the
// thresholds were tuned on the stages' exact single-precision arithmetic.
//
// Failures: TAnalyserError for the checks made before anything is built (no average, no
// readable WAV information, a rate other than 11025 Hz, fewer than 9 s of frames), with the
// result frequency already 0 and the elapsed time untouched. Anything raised while the chain
// runs reaches the caller unchanged: dsp::EWaveInError when the file cannot be opened for
// playing, core::EZeroDivide when a block of constant signal reaches the tone detector. A file
// the player refuses (not PCM) goes to the message handler, plays nothing and is scUnknown.
//
// Log lines, when a log is given, are appended as the analyser reaches them; numbers use the
// decimal separator of the user's locale. Nothing is formatted without a log.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/SatelliteClasses.hpp"
#include "dsp/SignalProcessing.hpp"
#include "dsp/WaveCommon.hpp"

namespace pellmark::analysis {

class TAnalyserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One message per entry, appended in the order written.
using TAnalysisLog = std::vector<std::string>;

// The statistics of the folded result of a run.
struct THistoryStatistics {
  float MeanSignal = 0;   // mean of the folded signal
  float ToneAverage = 0;  // mean of the square roots of the folded power ratio
  float TonePeak = 0;     // half the sum of the smallest and the largest folded power ratio
};

// Over the period of the average (both spans of its length, sums in singles). An empty period
// throws core::EZeroDivide; spans of different lengths throw std::invalid_argument.
THistoryStatistics HistoryStatistics(std::span<const float> mean_re, std::span<const float> mean_im);

// The middle of the first full burst of the tone in the folded power ratio t, walking t
// circularly against threshold: the first position from 1 below it, the next one above it
// (Rise), the first one below it from Rise + 101 on (Fall); (Rise + 100 + Fall) div 2 plus the
// tone detector's delay. Each walk stops after one period; when one finds no edge there (the
// ratio is flat) the answer is nullopt. Positions are not reduced modulo the period.
std::optional<int32_t> BurstCentre(std::span<const float> mean_im, float threshold,
                                   int32_t integration_count);

// How far the folded signal m departs, sample_rate * offset seconds after position p, from an
// 8-step staircase falling from 7/8 to 0 of twice the mean over the 12 / 256 s ending at p:
// the sum over the steps (43 samples apart at 11025 Hz) of |level - k/8|, each level the mean
// of five positions. Lower is a closer match. Indices wrap around the period. A reference
// level of 0 throws core::EZeroDivide.
float StaircaseScore(std::span<const float> mean_re, int32_t p, float offset, int32_t sample_rate);

// Which of the two the staircase scores (StaircaseScore at the burst and 0.412 s after it)
// point to: Resurs only when the one at the burst is strictly the worse match.
TSatelliteClass MeteorOrResursByScore(float at_burst, float later);

// What the double-speed check measured: the autocorrelation at lag 0 and at a quarter, half and
// three quarters of the peak lag, and the envelope's smoothed minimum, mean and maximum.
struct TDoubleSpeedEvidence {
  double A0 = 0;
  double Q1 = 0;
  double Q2 = 0;
  double Q3 = 0;
  double Mean = 0;
  double SmoothedMin = 0;
  double SmoothedMax = 0;
};
// 6 when Q1 and Q3 both exceed 0.8 Q2, 0 and 0.22 A0; that 6 becomes 7 when also Q2 > 0.95 Q1
// and Q3 > 0.95 Q2. Then one more when 0.055 SmoothedMax > SmoothedMin (deep dips), and one
// more when 0.68 SmoothedMax >= Mean.
int DoubleSpeedScore(const TDoubleSpeedEvidence& evidence);
// Four lines a second: a score of 7 or more.
bool SuggestsDoubleSpeed(const TDoubleSpeedEvidence& evidence);

// The runs over the recording, in the order the classifier may make them.
enum class TAnalysisRun : uint8_t { arMeteorResurs, arOkean, arOkeanO, arMeteosat, arNOAA };

struct TAnalysisRunSettings {
  int32_t PassFreq;           // low pass before the tone detector, Hz
  int32_t StopFreq;           // Hz
  int32_t Taps;               //
  int32_t Seconds;            // MaxSamples = Seconds * sample rate
  int32_t AverageDivisor;     // the average's length is sample rate div this
  int32_t Frequency;          // the tone, Hz
  int32_t IntegrationCycles;  // IntegrationCount = Cycles * sample rate / Frequency, rounded
  // Thresholds as singles, like the statistics, so a statistic can equal one (and fail).
  float ToneAverageReq;  // ToneAverage must exceed it
  float TonePeakReq;     // TonePeak must exceed it
  const char* Header;    // log line with MeanSignal
  const char* ToneLine;  // log line with Frequency, ToneAverage, its req, TonePeak, its req
};

const TAnalysisRunSettings& AnalysisRunSettings(TAnalysisRun run);
// Rounded to nearest, ties to even, from the quotient in floating point (517, 459, 110, 92
// and 93 at 11025 Hz).
int32_t AnalysisIntegrationCount(TAnalysisRun run, int32_t sample_rate);
// Whether a run's statistics pass its test: both thresholds exceeded (strictly); the Okean
// and Okean-O runs never pass with force_fax; Meteosat also wants TonePeak > 0.8 ToneAverage.
bool ToneTestPasses(TAnalysisRun run, const THistoryStatistics& statistics, bool force_fax);

// Where a stretch of length frames begins: (total_samples - length) * position, rounded to
// nearest with ties to even. A position outside 0 to 1 places it before the data (played from
// frame 0) or past its end (nothing played).
int32_t AnalysisStartSample(int32_t total_samples, int32_t length, float position);

// Whether the recording carries four lines a second: plays 2 s from the position through a
// 2400 Hz AM envelope detector (and a two-channel resonator at resonator_frequency, when not 0)
// into an autocorrelation of 1.5 s, finds the correlation peak near a lag of one second and
// compares the correlation at a quarter, a half and three quarters of it, with the envelope's
// dips and mean. Returns that peak lag, or 0 with nothing played or logged when the file holds
// fewer than 2 s of frames. is_double_speed and elapsed (seconds) are cleared first. With a log,
// three lines are appended; with dest, it receives the first sample_rate div 2 * 2 correlation
// values. Failures while playing reach the caller unchanged.
int32_t CheckDoubleSpeed(const std::string& file_name, bool& is_double_speed, float position, float& elapsed,
                         int32_t total_samples, int32_t sample_rate, int32_t resonator_frequency,
                         TAnalysisLog* log, std::vector<float>* dest,
                         const dsp::TMessageHandler& message_handler = dsp::StderrMessageHandler);

// Classifies the stretch of file_name at position (0 start .. 1 end). tone_frequency receives the
// Hz of the tone that decided (0 for Unknown, Sich and WEFAX); elapsed the seconds from just
// before the first run to just after the decision. avg must be given; it is resized and
// cleared as needed and holds the folded result of the last run (zeros where a run was
// cleared). force_fax: a double-speed recording ends as Meteosat or WEFAX, never Okean,
// Okean-O or Sich. message_handler shows the player's message for a file it refuses.
TSatelliteClass AnalyseFile(const std::string& file_name, bool force_fax, float position,
                            int32_t& tone_frequency, dsp::TSignalAverage* avg, float& elapsed,
                            TAnalysisLog* log,
                            const dsp::TMessageHandler& message_handler = dsp::StderrMessageHandler);

}  // namespace pellmark::analysis
