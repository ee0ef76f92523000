#include "decoder/TemplateSync.hpp"

#include <algorithm>
#include <cmath>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kFoldLines = 8;
constexpr int kMarkFraction = 8;  // the mark's stretch is this fraction of a line
constexpr double kMarkSlack = 0.9;
constexpr long kSmoothHalf = 4;
// The mark starts where its fast changes first reach this share of their strongest.
constexpr double kMarkOnset = 0.25;
// Samples after the mark's last fast change that the correlator still takes.
constexpr long kMarkTail = 32;
constexpr double kAnalysisSeconds = 8.0;
constexpr double kQuarterRepeat = 0.8;  // r(1/4 s) against r(1/2 s) for a 4-line/s signal

double Autocorrelation(const float* x, size_t n, size_t lag) {
  double sum = 0;
  for (size_t i = 0; i + lag < n; ++i) sum += static_cast<double>(x[i]) * x[i + lag];
  return sum / static_cast<double>(n - lag);
}

double BestNear(const float* x, size_t n, double lag) {
  double best = -1e300;
  const auto from = static_cast<size_t>(lag * 0.99), to = static_cast<size_t>(lag * 1.01);
  for (size_t k = from; k <= to && k < n; ++k) best = std::max(best, Autocorrelation(x, n, k));
  return best;
}

class TTemplateCorrelator {
 public:
  TTemplateCorrelator(const std::vector<float>& s, std::vector<float> pattern)
      : s_(s.data()), pattern_(std::move(pattern)), last_(static_cast<long>(s.size() - pattern_.size())) {}

  long Last() const { return last_; }
  // Edges of smoothed energy: one broad peak, no side peaks near it.
  int Window() const { return 8; }

  float At(long k) const {
    if (k < 0 || k > last_) return 0;
    const float* x = s_ + k;
    const float* p = pattern_.data();
    const size_t n = pattern_.size();
    float acc[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      for (int l = 0; l < 4; ++l) acc[l] += p[i + l] * x[i + l];
    }
    for (; i < n; ++i) acc[0] += p[i] * x[i];
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
  }

  double Refine(long k) const {
    const double a = At(k - 1), b = At(k), c = At(k + 1);
    const double d = a - 2 * b + c;
    return static_cast<double>(k) + (d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0);
  }

 private:
  const float* s_;
  std::vector<float> pattern_;
  long last_;
};

}  // namespace

double MeasureLinesPerSecond(const std::vector<float>& envelope, double rate) {
  const auto want = static_cast<size_t>(kAnalysisSeconds * rate);
  const size_t n = std::min(envelope.size(), want);
  if (n < static_cast<size_t>(1.2 * rate)) return 2;
  const size_t first = (envelope.size() - n) / 2;
  std::vector<float> x(envelope.begin() + static_cast<std::ptrdiff_t>(first),
                       envelope.begin() + static_cast<std::ptrdiff_t>(first + n));
  double mean = 0;
  for (float v : x) mean += v;
  mean /= static_cast<double>(n);
  for (float& v : x) v -= static_cast<float>(mean);
  const double quarter = BestNear(x.data(), n, rate / 4);
  const double half = BestNear(x.data(), n, rate / 2);
  return half > 0 && quarter > kQuarterRepeat * half ? 4 : 2;
}

std::vector<float> FastEnergy(const std::vector<float>& x) {
  const long n = static_cast<long>(x.size());
  const long w = 2 * kSmoothHalf + 1;
  std::vector<float> fast(x.size());
  double sum = 0;
  for (long k = -kSmoothHalf; k < n + kSmoothHalf; ++k) {
    // sum holds x[k - kSmoothHalf .. k + kSmoothHalf], zero outside.
    if (k + kSmoothHalf < n) sum += x[k + kSmoothHalf];
    if (k - kSmoothHalf - 1 >= 0) sum -= x[k - kSmoothHalf - 1];
    if (k < 0 || k >= n) continue;
    const double d = x[k] - sum / w;
    fast[k] = static_cast<float>(d * d);
  }
  // Then the same average over the squares: a burst becomes a block, a step a short bump.
  std::vector<float> energy(x.size());
  sum = 0;
  for (long k = -kSmoothHalf; k < n + kSmoothHalf; ++k) {
    if (k + kSmoothHalf < n) sum += fast[k + kSmoothHalf];
    if (k - kSmoothHalf - 1 >= 0) sum -= fast[k - kSmoothHalf - 1];
    if (k >= 0 && k < n) energy[k] = static_cast<float>(sum / w);
  }
  return energy;
}

// x[k + 2] - x[k - 2]: the slope over four samples, zero at the ends.
std::vector<float> Slope(const std::vector<float>& x) {
  std::vector<float> slope(x.size());
  for (size_t k = 2; k + 2 < x.size(); ++k) slope[k] = x[k + 2] - x[k - 2];
  return slope;
}

TLineTrack FindTemplateLines(const std::vector<float>& envelope, double line_samples,
                             const std::string& name) {
  const long width = std::lround(line_samples);
  const long total = static_cast<long>(envelope.size());
  if (total < (tracker::kAnchorLines + 2) * width) {
    throw EDecodeError(name + ": too short to decode (under " + std::to_string(tracker::kAnchorLines + 2) +
                       " lines)");
  }
  std::vector<float> energy = FastEnergy(envelope);
  // Fold lines from the middle of the recording, where a pass is strongest.
  const long first_line = std::max(0L, (total / width - kFoldLines) / 2);
  std::vector<double> mean(width), square(width);
  for (int line = 0; line < kFoldLines; ++line) {
    const long start = std::lround((first_line + line) * line_samples);
    for (long c = 0; c < width; ++c) {
      const double v = start + c < total ? energy[start + c] : 0.0f;
      mean[c] += v / kFoldLines;
      square[c] += v * v / kFoldLines;
    }
  }
  // The energy finds the mark; its slope places it. A long burst is a wide block of energy
  // whose correlation peak is as wide as the block, while its two edges are sharp.
  const std::vector<float> edges = Slope(energy);
  std::vector<double> mean_edges(width);
  for (int line = 0; line < kFoldLines; ++line) {
    const long start = std::lround((first_line + line) * line_samples);
    for (long c = 0; c < width; ++c)
      mean_edges[c] += (start + c < total ? edges[start + c] : 0.0f) / kFoldLines;
  }
  energy = {};
  // Score every circular stretch by its fast-change energy, less the lines' disagreement.
  const long span = std::max(8L, width / kMarkFraction);
  auto at = [&](long c) { return ((c % width) + width) % width; };
  std::vector<double> scores(width);
  long best_start = 0;
  for (long w = 0; w < width; ++w) {
    double sum = 0;
    for (long i = 0; i < span; ++i) {
      const long c = at(w + i);
      sum += mean[c] - std::sqrt(std::max(0.0, square[c] - mean[c] * mean[c]));
    }
    scores[w] = sum;
    if (scores[w] > scores[best_start]) best_start = w;
  }
  // A mark longer than the stretch scores about as well anywhere inside it: slide back to
  // its beginning, then start the line where the fast changes begin.
  const double best = scores[best_start];
  for (long steps = 0; steps < span; ++steps) {
    const long previous = at(best_start - 1);
    if (!(scores[previous] >= kMarkSlack * best)) break;
    best_start = previous;
  }
  double strongest = 0;
  for (long i = 0; i < span; ++i) strongest = std::max(strongest, mean[at(best_start + i)]);
  auto strong = [&](long c) { return mean[at(c)] >= kMarkOnset * strongest; };
  long mark_start = best_start;
  while (mark_start < best_start + span && !strong(mark_start)) ++mark_start;
  mark_start -= kSmoothHalf;
  // The mark runs to its last fast change within half a line (a long burst's end); the
  // correlator takes all of it and a little of what follows, so it sees the mark's end.
  long mark_end = mark_start;
  for (long c = mark_start; c < mark_start + width / 2; ++c) {
    if (strong(c)) mark_end = c;
  }
  const long length = std::max(span, mark_end - mark_start + kMarkTail);
  std::vector<float> pattern(static_cast<size_t>(length));
  double pattern_mean = 0;
  for (long i = 0; i < length; ++i) pattern_mean += mean_edges[at(mark_start + i)] / length;
  for (long i = 0; i < length; ++i)
    pattern[i] = static_cast<float>(mean_edges[at(mark_start + i)] - pattern_mean);

  const TTemplateCorrelator correlator(edges, std::move(pattern));
  const double last_start = static_cast<double>(total) - line_samples;
  std::optional<TLineTrack> track = TrackLines(correlator, line_samples, last_start);
  if (!track) throw EDecodeError(name + ": no line sync found");
  return std::move(*track);
}

}  // namespace pellmark::decoder
