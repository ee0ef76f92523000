#include "decoder/Telemetry.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/NoiseFloor.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kFrameLines = apt::kWedgeLines * apt::kWedgesPerFrame;  // 128
constexpr int kStaircase = 9;
constexpr size_t kCommonWedges = 14;
constexpr double kMinCorrelation = 0.98;
// The central words of a column and the central lines of a wedge: their edges blur.
constexpr int kColumnMargin = 5;
constexpr int kWedgeMargin = 1;
constexpr int kSpaceMargin = 6;
// The noise is measured farther in: the envelope filter's reach (about six words) carries the
// neighbouring picture into a strip's edges, and its changes from line to line would count
// as noise.
constexpr int kNoiseMargin = 10;
// Frames farther than this many robust deviations from the median are dropped.
constexpr double kOutlierDeviations = 3.0;

double Correlation(const double* a, const double* b, int n) {
  double ma = 0, mb = 0;
  for (int i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (int i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  double m = *middle;
  if (values.size() % 2 == 0) m = 0.5 * (m + *std::max_element(values.begin(), middle));
  return m;
}

// The mean of the values within kOutlierDeviations robust deviations of their median. A
// spread of zero (identical frames) keeps those equal to the median.
double RobustMean(const std::vector<double>& values, double floor, int& kept) {
  const double median = Median(values);
  std::vector<double> deviations;
  deviations.reserve(values.size());
  for (double v : values) deviations.push_back(std::abs(v - median));
  const double limit = std::max(kOutlierDeviations * 1.4826 * Median(deviations), floor);
  double sum = 0;
  kept = 0;
  for (double v : values) {
    if (std::abs(v - median) <= limit) sum += v, ++kept;
  }
  return kept > 0 ? sum / kept : median;
}

int BestPhase(const std::vector<double>& both, double& score) {
  const size_t lines = both.size();
  double expected[kStaircase];
  for (int w = 0; w < 8; ++w) expected[w] = (w + 1) / 8.0;
  expected[8] = 0;
  int best = -1;
  score = -2;
  for (int phase = 0; phase < kFrameLines; ++phase) {
    double sums[kStaircase] = {};
    int counts[kStaircase] = {};
    for (size_t line = 0; line < lines; ++line) {
      const int in_frame = static_cast<int>((line + kFrameLines - static_cast<size_t>(phase)) % kFrameLines);
      const int wedge = in_frame / apt::kWedgeLines;
      // Every line of a wedge: with the central lines only, a phase one line off would score
      // the same on clean wedges.
      if (wedge >= kStaircase) continue;
      sums[wedge] += both[line];
      ++counts[wedge];
    }
    double means[kStaircase];
    bool complete = true;
    for (int w = 0; w < kStaircase; ++w) {
      complete = complete && counts[w] > 0;
      means[w] = counts[w] > 0 ? sums[w] / counts[w] : 0;
    }
    if (!complete) continue;
    const double r = Correlation(means, expected, kStaircase);
    if (r > score) score = r, best = phase;
  }
  return best;
}

// The field's wedges and space as mean envelopes.
void ReadField(const std::vector<double>& column, const std::vector<double>& space, int phase,
               TTelemetryField& field, int& whole_frames) {
  const long lines = static_cast<long>(column.size());
  std::array<std::vector<double>, kTelemetryWedges> per_frame;
  whole_frames = 0;
  // Frame f starts at phase + f * 128; the one before phase may be partly there.
  for (long start = phase - kFrameLines; start < lines; start += kFrameLines) {
    bool whole = start >= 0 && start + kFrameLines <= lines;
    whole_frames += whole;
    for (int w = 0; w < kTelemetryWedges; ++w) {
      const long first = start + w * apt::kWedgeLines + kWedgeMargin;
      const long last = start + (w + 1) * apt::kWedgeLines - kWedgeMargin;  // exclusive
      if (first < 0 || last > lines) continue;
      double sum = 0;
      for (long l = first; l < last; ++l) sum += column[static_cast<size_t>(l)];
      per_frame[static_cast<size_t>(w)].push_back(sum / static_cast<double>(last - first));
    }
  }
  // A floor for the outlier limit: a hundredth of the wedges' span, so identical frames of a
  // clean recording keep every frame.
  const double span = std::abs(Median(per_frame[7]) - Median(per_frame[8]));
  for (int w = 0; w < kTelemetryWedges; ++w) {
    const auto i = static_cast<size_t>(w);
    field.Wedges[i] = RobustMean(per_frame[i], 0.01 * span, field.Frames[i]);
  }
  int space_lines = 0;
  field.Space = RobustMean(space, 0.01 * span, space_lines);
}

// Both fields carry the same wedges 1 .. 14 (the staircase, the thermometers and the patch);
// their mean over both halves the noise of each. Above all of black, whose amplitude lies close
// to the noise floor, where a small error in its envelope is a large one in its amplitude, and
// every count is measured from it.
void ShareCommonWedges(TTelemetryField& a, TTelemetryField& b) {
  for (size_t w = 0; w < kCommonWedges; ++w) {
    const int frames = a.Frames[w] + b.Frames[w];
    if (a.Frames[w] == 0 || b.Frames[w] == 0) continue;
    const double mean = (a.Wedges[w] * a.Frames[w] + b.Wedges[w] * b.Frames[w]) / frames;
    a.Wedges[w] = b.Wedges[w] = mean;
  }
}

void ToAmplitudes(const TNoiseFloor& floor, TTelemetryField& field) {
  for (double& wedge : field.Wedges) wedge = floor.Amplitude(static_cast<float>(wedge));
  field.Space = floor.Amplitude(static_cast<float>(field.Space));
}

// Wedges 1 .. 8 and 9 lie on one straight line of amplitude against modulation. Read alone, a
// dark wedge in deep noise is a poor measure: near the noise floor the mean envelope hardly
// moves with the amplitude, so a small error in either becomes a large one in the amplitude,
// and black (wedge 9) is the darkest of all. So black and white are taken from the line
// through all nine, each weighted by how well its mean envelope pins its amplitude (the slope
// of the Rice mean there, squared); in a clean recording every weight is one.
void FitStaircase(const TNoiseFloor& floor, TTelemetryField& field) {
  double n = 0, sk = 0, sv = 0, skk = 0, skv = 0;
  for (int wedge = 1; wedge <= 9; ++wedge) {
    const auto i = static_cast<size_t>(wedge - 1);
    if (field.Frames[i] == 0) continue;
    const double k = wedge == 9 ? 0.0 : wedge;
    const double a = field.Wedges[i];
    const double sigma = floor.Sigma();
    double weight = 1;
    if (sigma > 0) {
      const double h = 0.01 * sigma;
      const double slope =
          (RiceMean(a + h, sigma) - RiceMean(std::max(a - h, 0.0), sigma)) / (a + h - std::max(a - h, 0.0));
      weight = slope * slope;
    }
    n += weight, sk += weight * k, sv += weight * a, skk += weight * k * k, skv += weight * k * a;
  }
  const double det = n * skk - sk * sk;
  if (!(det > 0)) return;
  const double step = (n * skv - sk * sv) / det;
  const double black = (sv - step * sk) / n;
  field.Wedges[8] = black;
  field.Wedges[7] = black + 8 * step;
}

void IdentifyChannel(TTelemetryField& field) {
  // Wedge 16 names the channel by repeating one of the first wedges' levels.
  const double step = (field.Wedges[7] - field.Wedges[8]) / 8;
  double nearest = 0;
  field.IdentityWedge = 0;
  for (int w = 1; w <= 8; ++w) {
    const double d = std::abs(field.Wedges[15] - field.Wedges[static_cast<size_t>(w - 1)]);
    if (field.IdentityWedge == 0 || d < nearest) nearest = d, field.IdentityWedge = w;
  }
  if (field.Frames[15] == 0 || !(step > 0) || nearest > 0.5 * step) field.IdentityWedge = 0;
  field.Channel = ChannelOfIdentityWedge(field.IdentityWedge);
}

}  // namespace

TAvhrrChannel ChannelOfIdentityWedge(int wedge) {
  switch (wedge) {
    case 1:
      return TAvhrrChannel::Ch1;
    case 2:
      return TAvhrrChannel::Ch2;
    case 3:
      return TAvhrrChannel::Ch3A;
    case 4:
      return TAvhrrChannel::Ch4;
    case 5:
      return TAvhrrChannel::Ch5;
    case 6:
      return TAvhrrChannel::Ch3B;
    default:
      return TAvhrrChannel::Unknown;
  }
}

std::optional<TTelemetry> ReadTelemetry(const TLinePicture& picture) {
  return ReadTelemetry(picture, 0, picture.Lines());
}

std::optional<TTelemetry> ReadTelemetry(const TLinePicture& picture, size_t first, size_t last) {
  last = std::min(last, picture.Lines());
  const size_t lines = last > first ? last - first : 0;
  if (lines < static_cast<size_t>(kFrameLines) || picture.Width() != apt::kLineWords) return std::nullopt;
  const int width = apt::kTelemetryWords - 2 * kColumnMargin;
  const int space_width = apt::kSpaceWords - 2 * kSpaceMargin;
  std::vector<double> a(lines), b(lines), both(lines), space_a(lines), space_b(lines);
  for (size_t i = 0; i < lines; ++i) {
    const size_t line = first + i;
    a[i] = picture.Mean(line, apt::kTelemetryA + kColumnMargin, width);
    b[i] = picture.Mean(line, apt::kTelemetryB + kColumnMargin, width);
    both[i] = 0.5 * (a[i] + b[i]);
    space_a[i] = picture.Mean(line, apt::kSyncWords + kSpaceMargin, space_width);
    space_b[i] = picture.Mean(line, apt::kSyncB + apt::kSyncWords + kSpaceMargin, space_width);
  }
  TTelemetry telemetry;
  const int phase = BestPhase(both, telemetry.Correlation);
  if (phase < 0 || telemetry.Correlation < kMinCorrelation) return std::nullopt;
  telemetry.Phase = static_cast<int>((static_cast<size_t>(phase) + first) % kFrameLines);
  // The brighter strip stands farther above the noise, where its words' spread is the noise's.
  const int space_first = Median(space_a) >= Median(space_b) ? apt::kSyncWords + kNoiseMargin
                                                             : apt::kSyncB + apt::kSyncWords + kNoiseMargin;
  telemetry.Noise = StripNoise(picture, space_first, apt::kSpaceWords - 2 * kNoiseMargin, first, last);
  const TNoiseFloor floor(telemetry.Noise);
  int frames_b = 0;
  ReadField(a, space_a, phase, telemetry.A, telemetry.WholeFrames);
  ReadField(b, space_b, phase, telemetry.B, frames_b);
  ShareCommonWedges(telemetry.A, telemetry.B);
  for (TTelemetryField* field : {&telemetry.A, &telemetry.B}) {
    ToAmplitudes(floor, *field);
    FitStaircase(floor, *field);
    IdentifyChannel(*field);
  }
  if (!(telemetry.A.Wedges[7] > telemetry.A.Wedges[8]) || !(telemetry.B.Wedges[7] > telemetry.B.Wedges[8])) {
    return std::nullopt;
  }
  return telemetry;
}

}  // namespace pellmark::decoder
