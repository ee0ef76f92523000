#include "decoder/AptSync.hpp"

#include <cmath>
#include <numbers>

#include "decoder/AptFormat.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/LineFolding.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kPatternWords = apt::kSyncLeadWords + 4 * apt::kSyncCycles;  // 32

class TSyncACorrelator {
 public:
  explicit TSyncACorrelator(TEnvelopeView s) : s_(s), last_(static_cast<long>(s.Size()) - kPatternWords) {}

  long Last() const { return last_; }
  // The correlation's side peaks lie a 1040 Hz cycle (four words) away.
  int Window() const { return 3; }
  float At(long k) const {
    return k < 0 || k > last_ ? 0.0f : SyncACorrelation(s_.Span(static_cast<size_t>(k), kPatternWords), 0);
  }

  double Refine(long k) const {
    const float c0 = At(k);
    if (c0 <= 0) return static_cast<double>(k);
    const double frac = 2 / std::numbers::pi * std::atan2(At(k + 1) - At(k - 1), 2.0 * c0);
    return static_cast<double>(k) + std::clamp(frac, -0.5, 0.5);
  }

 private:
  TEnvelopeView s_;
  long last_;
};

}  // namespace

float SyncACorrelation(const float* s, size_t k) {
  const float* p = s + k + apt::kSyncLeadWords;
  float c = 0;
  for (int m = 0; m < apt::kSyncCycles; ++m) c += (p[4 * m] + p[4 * m + 1]) - (p[4 * m + 2] + p[4 * m + 3]);
  return c;
}

TLineTrack FindAptLines(TEnvelopeView envelope, const std::string& name) {
  constexpr int kMinLines = tracker::kAnchorLines + 2;
  if (envelope.Size() < static_cast<size_t>(kMinLines * apt::kLineWords)) {
    throw EDecodeError(name + ": too short for a NOAA picture (it needs at least " +
                       std::to_string(kMinLines / 2) + " seconds)");
  }
  const TSyncACorrelator correlator(envelope);
  const double last_start = static_cast<double>(envelope.Size()) - apt::kLineWords;
  // The recording's clock may be off by more than the tracker can pick up on its own, so it
  // starts from the line length the pass itself shows. In deep noise that measure can be
  // misled where the nominal length still finds the lines. The track whose lines correlate
  // best wins: one that slipped onto a side peak of the sync, or onto noise, counts its lines
  // as seen all the same, but correlates less there.
  // A length within 50 ppm of nominal is left to the tracker, which follows that much on its
  // own and is not thrown by the measure's own scatter in noise.
  constexpr double kTrackerFollows = 50e-6;
  double length = MeasureLineLength(correlator, apt::kLineWords, last_start);
  if (std::abs(length / apt::kLineWords - 1) < kTrackerFollows) length = apt::kLineWords;
  std::optional<TLineTrack> track = TrackLines(correlator, length, last_start);
  auto score = [&](const TLineTrack& t) {
    double sum = 0;
    for (const double start : t.Starts) sum += tracker::Local(correlator, start);
    return sum;
  };
  if (length != apt::kLineWords) {
    std::optional<TLineTrack> nominal = TrackLines(correlator, apt::kLineWords, last_start);
    if (nominal && (!track || score(*nominal) > score(*track))) track = std::move(nominal);
  }
  // Too weak for any line's sync to be seen alone: the lines folded together may still show it.
  // A track that saw the sync on fewer than half its lines may have followed noise.
  if (!track || 5 * static_cast<size_t>(track->Measured) < 4 * track->Starts.size()) {
    std::optional<TLineTrack> folded = FoldLines(correlator, apt::kLineWords, last_start);
    if (folded && (!track || score(*folded) > score(*track))) track = std::move(folded);
  }
  if (!track) throw EDecodeError(name + ": no NOAA line sync found");
  return std::move(*track);
}

}  // namespace pellmark::decoder
