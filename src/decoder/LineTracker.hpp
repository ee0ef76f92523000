#pragma once
// Finds every line of a recording in its envelope from a sync detector, whatever the sync.
//
// The detector (TCorrelator) gives a correlation at each envelope position, highest where a
// line's sync starts, and refines a peak to a fraction of a sample:
//   long Last() const;              the last position it can be asked for
//   float At(long k) const;         0 <= k <= Last()
//   double Refine(long k) const;    k, a local peak, to a fraction of a sample
//   int Window() const;             samples searched either side of a prediction: less
//                                   than the spacing of the correlation's side peaks
//
// Search: the per-line peaks of 64 lines spread over the recording set the level of a good
// sync (40 % of their upper quartile). The strongest of them that repeats one line later (or
// earlier) on six of the next eight lines anchors the track, which then runs forward and
// backward from there with an alpha-beta tracker of the line's position and length. A
// measured sync farther than half the window from the prediction, or on the window's edge,
// is not taken (correlations of periodic syncs have side peaks a cycle away), except when a
// strong sync elsewhere in the line repeats on the next three lines and correlates there a
// quarter better than the old place: then samples were lost (or gained) and the track jumps
// there. Lines with no usable sync keep the predicted position. The line length follows a
// sound card's clock up to 2000 ppm off; 100 ppm is 0.21 samples of drift on a 2080-sample
// line.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace pellmark::decoder {

struct TLineTrack {
  std::vector<double> Starts;   // envelope position of each line's sync
  std::vector<double> Lengths;  // the tracker's line length there, in envelope samples
  int Measured = 0;             // lines whose sync was seen where predicted
  int Jumps = 0;                // re-locks after lost or added samples
};

namespace tracker {

inline constexpr int kAnchorLines = 8;
inline constexpr int kAnchorMisses = 2;
inline constexpr int kJumpConfirmLines = 3;
inline constexpr double kJumpMargin = 1.25;
inline constexpr int kSampleLines = 64;
inline constexpr double kAlpha = 0.5;
inline constexpr double kBeta = 0.15;
inline constexpr double kMaxClockError = 0.002;

struct TPeak {
  long Index = -1;
  float Value = 0;
};

template <class TCorrelator>
TPeak Best(const TCorrelator& c, long from, long to) {
  TPeak best;
  from = std::max(from, 0L);
  to = std::min(to, c.Last());
  for (long k = from; k <= to; ++k) {
    const float v = c.At(k);
    if (best.Index < 0 || v > best.Value) best = {k, v};
  }
  return best;
}

// The best correlation within a sample of pos.
template <class TCorrelator>
float Local(const TCorrelator& c, double pos) {
  const long k = std::lround(pos);
  return std::max({c.At(k - 1), c.At(k), c.At(k + 1)});
}

// A strong sync within the accepted offset of pred.
template <class TCorrelator>
std::optional<double> Near(const TCorrelator& c, double pred, float threshold) {
  const long k0 = std::lround(pred);
  const int window = c.Window();
  const TPeak peak = Best(c, k0 - window, k0 + window);
  if (peak.Index < 0 || peak.Value <= threshold) return std::nullopt;
  // On the window's edge the true peak may lie outside it.
  if (peak.Index == k0 - window || peak.Index == k0 + window) return std::nullopt;
  const double z = c.Refine(peak.Index);
  if (std::abs(z - pred) > 0.5 * window) return std::nullopt;
  return z;
}

template <class TCorrelator>
void Follow(const TCorrelator& c, double anchor, double nominal, double end, float threshold, int direction,
            TLineTrack& track, std::vector<double>& starts, std::vector<double>& lengths) {
  double x = anchor;
  double length = nominal;
  const double shortest = nominal * (1 - kMaxClockError), longest = nominal * (1 + kMaxClockError);
  const long half = std::lround(nominal / 2);
  for (;;) {
    const double pred = x + direction * length;
    if (pred < 0 || pred > end) break;
    if (const std::optional<double> z = Near(c, pred, threshold)) {
      const double r = *z - pred;
      x = pred + kAlpha * r;
      length = std::clamp(length + direction * kBeta * r, shortest, longest);
      ++track.Measured;
    } else {
      // Lost or added samples move the sync anywhere in the line; a new place is believed
      // only when the next lines agree with it.
      const long k0 = std::lround(pred);
      const TPeak wide = Best(c, k0 - half, k0 + half - 1);
      bool jumped = false;
      if (wide.Index >= 0 && wide.Value > threshold) {
        // The new place must repeat on the next lines and beat the old one there clearly: a
        // side peak of the sync, or noise, does neither.
        const double candidate = c.Refine(wide.Index);
        double moved = wide.Value, stayed = Local(c, pred);
        jumped = true;
        for (int n = 1; n <= kJumpConfirmLines && jumped; ++n) {
          const std::optional<double> next = Near(c, candidate + direction * n * length, threshold);
          jumped = next.has_value();
          if (jumped) moved += c.At(std::lround(*next)), stayed += Local(c, pred + direction * n * length);
        }
        jumped = jumped && moved > kJumpMargin * stayed;
        if (jumped) {
          x = candidate;
          ++track.Jumps;
          ++track.Measured;
        }
      }
      if (!jumped) x = pred;
    }
    starts.push_back(x);
    lengths.push_back(length);
  }
}

// In a weak signal one line's strongest correlation may be a side peak of its sync, which
// repeats on the next lines as well as the sync does; summed over the anchor's lines the sync
// itself wins. The side peaks lie just beyond the window.
template <class TCorrelator>
double OnMainPeak(const TCorrelator& c, double start, double step) {
  const long reach = c.Window() + 1;
  long best_offset = 0;
  double best_sum = -1e300;
  for (long offset = -reach; offset <= reach; ++offset) {
    double sum = 0;
    for (int n = 0; n <= kAnchorLines; ++n) sum += c.At(std::lround(start + n * step) + offset);
    if (sum > best_sum) best_sum = sum, best_offset = offset;
  }
  if (std::abs(best_offset) <= 1) return start;
  return c.Refine(std::lround(start) + best_offset);
}

}  // namespace tracker

// The line length of the recording's own clock, from how far the sync moves from one line to
// the next: at 1000 ppm it is 2 samples a line, which a track that starts at the nominal
// length cannot follow through a window narrower than the sync's side peaks. Pairs of lines
// spread over the whole pass each give that drift; the value most of them agree on (a side
// peak or noise gives a drift a cycle away, or anywhere) is averaged over the pairs near it.
// The nominal length when too few pairs agree, as in a recording mostly of noise.
template <class TCorrelator>
double MeasureLineLength(const TCorrelator& c, double nominal, double last_start) {
  using namespace tracker;
  constexpr long kPairs = 128;
  constexpr int kMinAgreeing = 16;
  constexpr double kAgree = 0.5;  // samples either side of the common drift
  constexpr double kScan = 0.05;  // steps of the search for it
  const long line = std::lround(nominal);
  const long blocks = static_cast<long>((last_start + 1) / nominal);
  if (blocks < 2) return nominal;
  const double most = kMaxClockError * nominal;
  const long reach = static_cast<long>(std::ceil(most)) + 1;
  const long pairs = std::min(blocks - 1, kPairs);
  std::vector<double> drifts;
  drifts.reserve(static_cast<size_t>(pairs));
  for (long i = 0; i < pairs; ++i) {
    const long start = std::lround(static_cast<double>(i * (blocks - 1) / pairs) * nominal);
    const TPeak here = Best(c, start, start + line - 1);
    if (here.Value <= 0) continue;
    const long pred = here.Index + line;
    const TPeak next = Best(c, pred - reach, pred + reach);
    if (next.Value <= 0 || next.Index == pred - reach || next.Index == pred + reach) continue;
    drifts.push_back(c.Refine(next.Index) - c.Refine(here.Index) - nominal);
  }
  auto agreeing = [&](double drift) {
    int n = 0;
    for (const double d : drifts) n += std::abs(d - drift) <= kAgree;
    return n;
  };
  double best = 0;
  int best_count = 0;
  for (double drift = -most; drift <= most; drift += kScan) {
    if (const int n = agreeing(drift); n > best_count) best = drift, best_count = n;
  }
  if (best_count < kMinAgreeing) return nominal;
  // Centre the window on the pairs it holds, twice, so the coarse step does not bias it.
  for (int pass = 0; pass < 2; ++pass) {
    double sum = 0;
    int n = 0;
    for (const double d : drifts)
      if (std::abs(d - best) <= kAgree) sum += d, ++n;
    if (n == 0) break;
    best = sum / n;
  }
  return nominal + std::clamp(best, -most, most);
}

// Lines of `nominal` envelope samples each; the last line starts at most at last_start.
// Nothing when no sync repeats on eight lines running anywhere in the sampled lines.
template <class TCorrelator>
std::optional<TLineTrack> TrackLines(const TCorrelator& c, double nominal, double last_start) {
  using namespace tracker;
  const long line = std::lround(nominal);
  const long blocks = static_cast<long>((last_start + 1) / nominal);
  if (blocks < kAnchorLines + 1) return std::nullopt;
  std::vector<TPeak> peaks;
  const long count = std::min<long>(blocks, kSampleLines);
  for (long i = 0; i < count; ++i) {
    const long start = std::lround(static_cast<double>(i * blocks / count) * nominal);
    peaks.push_back(Best(c, start, start + line - 1));
  }
  std::vector<float> values;
  for (const TPeak& p : peaks) values.push_back(p.Value);
  std::nth_element(values.begin(), values.begin() + values.size() * 3 / 4, values.end());
  const float threshold = 0.4f * values[values.size() * 3 / 4];
  if (!(threshold > 0)) return std::nullopt;

  std::sort(peaks.begin(), peaks.end(), [](const TPeak& a, const TPeak& b) { return a.Value > b.Value; });
  std::optional<double> anchor;
  for (const TPeak& p : peaks) {
    if (anchor || p.Value <= threshold) break;
    const double start = c.Refine(p.Index);
    const int direction = start + nominal * kAnchorLines <= last_start ? 1 : -1;
    // Each line from the one before, so a clock error's drift does not add up; in a weak
    // signal a line or two may show no sync and are stepped over.
    double at = start;
    int misses = 0;
    for (int n = 1; n <= kAnchorLines && misses <= kAnchorMisses; ++n) {
      const std::optional<double> next = Near(c, at + direction * nominal, threshold);
      misses += !next;
      at = next ? *next : at + direction * nominal;
    }
    if (misses <= kAnchorMisses) anchor = OnMainPeak(c, start, direction * nominal);
  }
  if (!anchor) return std::nullopt;

  TLineTrack track;
  std::vector<double> before, before_lengths, after, after_lengths;
  Follow(c, *anchor, nominal, last_start, threshold, -1, track, before, before_lengths);
  Follow(c, *anchor, nominal, last_start, threshold, +1, track, after, after_lengths);
  track.Starts.assign(before.rbegin(), before.rend());
  track.Lengths.assign(before_lengths.rbegin(), before_lengths.rend());
  track.Starts.push_back(*anchor);
  track.Lengths.push_back(after_lengths.empty() ? nominal : after_lengths.front());
  track.Starts.insert(track.Starts.end(), after.begin(), after.end());
  track.Lengths.insert(track.Lengths.end(), after_lengths.begin(), after_lengths.end());
  ++track.Measured;
  return track;
}

}  // namespace pellmark::decoder
