#pragma once
// Lines found where no single line's sync can be seen: in deep noise each line's correlation
// peak is lost among the noise's, but the syncs of consecutive lines lie one line length
// apart, and summed along that spacing (folded) they stand out where noise does not.
//
// Probe blocks of kFoldLines lines spread over the pass are each folded over every offset in
// the line and every clock drift the tracker allows; the drift most probes agree on is the
// recording's clock. Noise gives each probe a drift anywhere, so a recording of noise finds no
// agreement and no lines. From the strongest agreeing probe the track then runs block by
// block in both directions, each block's fold searched near where the last one predicts, so a
// slow drift (the pass's Doppler, a wandering clock) is followed; a block whose fold is weak
// keeps the prediction. Last, the whole track's correlation is summed at small offsets, so a
// track that settled on a side peak of a periodic sync moves to the main one.
//
// The correlator is the one TrackLines takes (LineTracker.hpp).
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

namespace folding {

inline constexpr int kFoldLines = 32;
inline constexpr int kProbeBlocks = 8;
inline constexpr int kMinAgreeing = 4;
inline constexpr double kAlpha = 0.3;
inline constexpr double kBeta = 0.05;
inline constexpr size_t kSmoothBlocks = 3;

// The fold of lines at start + n * length (n < lines), over offsets first .. first + count - 1
// of start, into sums.
template <class TCorrelator>
void Fold(const TCorrelator& c, double start, double length, int lines, long first, long count,
          std::vector<double>& sums) {
  sums.assign(static_cast<size_t>(count), 0.0);
  for (int n = 0; n < lines; ++n) {
    const long at = std::lround(start + n * length) + first;
    for (long k = 0; k < count; ++k) sums[static_cast<size_t>(k)] += c.At(at + k);
  }
}

struct TProbe {
  double Position = 0;  // the sync of the block's first line, in envelope samples
  double Drift = 0;     // samples a line beyond the nominal length
  double Value = 0;
};

// A probe's best offset and drift over every offset of one line and every drift allowed.
// The correlation is read once into `region`; each drift's fold is then sums of its rows.
template <class TCorrelator>
TProbe ProbeBlock(const TCorrelator& c, double block_start, double nominal, std::vector<float>& region,
                  std::vector<double>& sums) {
  using tracker::kMaxClockError;
  const long line = std::lround(nominal);
  const double most = kMaxClockError * nominal;
  const double step = 0.5 / kFoldLines;  // the fold's last line moves half a sample a step
  const long reach = static_cast<long>(std::ceil(kFoldLines * most)) + 2;
  const long origin = std::lround(block_start) - reach;
  const long size = kFoldLines * (line + 1) + 2 * reach + line;
  region.resize(static_cast<size_t>(size));
  for (long j = 0; j < size; ++j) region[static_cast<size_t>(j)] = c.At(origin + j);
  TProbe best{block_start, 0, -1e300};
  const long drifts = static_cast<long>(std::floor(most / step));
  sums.resize(static_cast<size_t>(line));
  for (long di = -drifts; di <= drifts; ++di) {
    const double drift = static_cast<double>(di) * step;
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int n = 0; n < kFoldLines; ++n) {
      const long at = std::lround(block_start - static_cast<double>(origin) + n * (nominal + drift));
      const float* row = region.data() + at;
      for (long k = 0; k < line; ++k) sums[static_cast<size_t>(k)] += row[k];
    }
    const auto peak = std::max_element(sums.begin(), sums.end());
    if (*peak > best.Value) {
      best = {block_start + static_cast<double>(peak - sums.begin()), drift, *peak};
    }
  }
  return best;
}

}  // namespace folding

template <class TCorrelator>
std::optional<TLineTrack> FoldLines(const TCorrelator& c, double nominal, double last_start) {
  using namespace folding;
  const long total = static_cast<long>((last_start + 1) / nominal);
  const long blocks = total / kFoldLines;
  if (blocks < kMinAgreeing) return std::nullopt;
  const long probes = std::min<long>(blocks, kProbeBlocks);
  const double drift_tolerance = 2 * 0.5 / kFoldLines;

  std::vector<float> region;
  std::vector<double> sums;
  std::vector<TProbe> found;
  for (long i = 0; i < probes; ++i) {
    const long block = i * blocks / probes;
    found.push_back(ProbeBlock(c, static_cast<double>(block * kFoldLines) * nominal, nominal, region, sums));
  }
  // The drift most probes agree on; among its probes the strongest anchors the track.
  int best_count = 0;
  double drift = 0;
  for (const TProbe& p : found) {
    int n = 0;
    double sum = 0;
    for (const TProbe& q : found) {
      if (std::abs(q.Drift - p.Drift) <= drift_tolerance) ++n, sum += q.Drift;
    }
    if (n > best_count) best_count = n, drift = sum / n;
  }
  if (best_count < kMinAgreeing) return std::nullopt;
  const TProbe* anchor = nullptr;
  std::vector<double> agreeing_values;
  for (const TProbe& p : found) {
    if (std::abs(p.Drift - drift) > drift_tolerance) continue;
    agreeing_values.push_back(p.Value);
    if (!anchor || p.Value > anchor->Value) anchor = &p;
  }
  std::nth_element(agreeing_values.begin(), agreeing_values.begin() + agreeing_values.size() / 2,
                   agreeing_values.end());
  const double threshold = 0.5 * agreeing_values[agreeing_values.size() / 2];

  // Block by block from the anchor; each block holds the position of its first line's sync.
  const double first_length = nominal + drift;
  const int window = c.Window();
  struct TBlock {
    long Line;  // from the anchor's first line
    double Position;
    double Length;
    bool Seen;
    double Centre;  // where the fold put the block's middle: unbiased by a length slightly off
  };
  auto follow = [&](int direction, std::vector<TBlock>& out) {
    double x = anchor->Position;
    double length = first_length;
    long line = 0;
    const double shortest = nominal * (1 - tracker::kMaxClockError);
    const double longest = nominal * (1 + tracker::kMaxClockError);
    for (;;) {
      const double pred = x + direction * kFoldLines * length;
      if (pred < 0 || pred > last_start) break;
      Fold(c, pred, length, kFoldLines, -window, 2 * window + 1, sums);
      const auto peak = std::max_element(sums.begin(), sums.end());
      const long k = peak - sums.begin();
      const bool seen = *peak > threshold && k > 0 && k < 2 * window;
      double centre = 0;
      if (seen) {
        // The fold of a sync follows a parabola near its top.
        const double below = sums[static_cast<size_t>(k - 1)], above = sums[static_cast<size_t>(k + 1)];
        const double curve = below - 2 * *peak + above;
        const double frac = curve < 0 ? std::clamp(0.5 * (below - above) / curve, -0.5, 0.5) : 0.0;
        const double r = static_cast<double>(k - window) + frac;
        x = pred + kAlpha * r;
        centre = pred + r + 0.5 * (kFoldLines - 1) * length;
        length = std::clamp(length + direction * kBeta * r / kFoldLines, shortest, longest);
      } else {
        x = pred;
      }
      line += direction * kFoldLines;
      out.push_back({line, x, length, seen, centre});
    }
  };
  std::vector<TBlock> before, after;
  follow(-1, before);
  follow(+1, after);
  std::vector<TBlock> chain(before.rbegin(), before.rend());
  chain.push_back({0, anchor->Position, first_length, true,
                   anchor->Position + 0.5 * (kFoldLines - 1) * (nominal + anchor->Drift)});
  chain.insert(chain.end(), after.begin(), after.end());
  // Each block from a straight line through the blocks seen around it: one block's fold still
  // scatters by a fraction of a sample, and a length a hundredth of a sample off walks the
  // lines a word away over a few minutes. Two minutes of a pass are straight to well under a
  // sample whatever the Doppler.
  std::vector<TBlock> smoothed = chain;
  for (size_t b = 0; b < chain.size(); ++b) {
    const size_t from = b >= kSmoothBlocks ? b - kSmoothBlocks : 0;
    const size_t to = std::min(chain.size() - 1, b + kSmoothBlocks);
    double n = 0, sl = 0, sx = 0, sll = 0, slx = 0;
    for (size_t i = from; i <= to; ++i) {
      if (!chain[i].Seen) continue;
      const double l = static_cast<double>(chain[i].Line - chain[b].Line) + 0.5 * (kFoldLines - 1);
      n += 1, sl += l, sx += chain[i].Centre, sll += l * l, slx += l * chain[i].Centre;
    }
    const double det = n * sll - sl * sl;
    if (n < 3 || det <= 0) continue;
    const double slope = (n * slx - sl * sx) / det;
    if (slope < nominal * (1 - tracker::kMaxClockError) || slope > nominal * (1 + tracker::kMaxClockError))
      continue;
    smoothed[b].Position = (sx - slope * sl) / n;
    smoothed[b].Length = slope;
  }
  chain = std::move(smoothed);

  TLineTrack track;
  for (const TBlock& b : chain) {
    for (int n = 0; n < kFoldLines; ++n) {
      const double start = b.Position + n * b.Length;
      if (start < 0 || start > last_start) continue;
      if (!track.Starts.empty() && start <= track.Starts.back()) continue;
      track.Starts.push_back(start);
      track.Lengths.push_back(b.Length);
      track.Measured += b.Seen;
    }
  }
  // The lines before the first block's start, back to the recording's beginning.
  while (!track.Starts.empty() && track.Starts.front() - track.Lengths.front() >= 0) {
    track.Starts.insert(track.Starts.begin(), track.Starts.front() - track.Lengths.front());
    track.Lengths.insert(track.Lengths.begin(), track.Lengths.front());
  }
  if (track.Starts.empty()) return std::nullopt;

  // Onto the main peak: the side peaks of a periodic sync lie just beyond the window.
  const long reach = window + 1;
  long best_offset = 0;
  double best_sum = -1e300;
  for (long offset = -reach; offset <= reach; ++offset) {
    double sum = 0;
    for (const double start : track.Starts) sum += c.At(std::lround(start) + offset);
    if (sum > best_sum) best_sum = sum, best_offset = offset;
  }
  if (best_offset != 0) {
    for (double& start : track.Starts) start += static_cast<double>(best_offset);
  }
  return track;
}

}  // namespace pellmark::decoder
