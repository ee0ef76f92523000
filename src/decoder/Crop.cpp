#include "decoder/Crop.hpp"

#include <algorithm>
#include <cmath>

#include "decoder/AptFormat.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kHalfWindow = 16;
constexpr double kThreshold = 0.97;
constexpr long kPatternWords = 4 * apt::kSyncCycles;
constexpr int kEdgeWords = 2;

}  // namespace

std::vector<float> SyncStrengths(TEnvelopeView envelope, const TLineTrack& track) {
  std::vector<float> strengths;
  strengths.reserve(track.Starts.size());
  const long last = static_cast<long>(envelope.Size()) - kPatternWords;
  for (const double start : track.Starts) {
    const long k = std::lround(start) + apt::kSyncLeadWords;
    if (k < 0 || k > last) {
      strengths.push_back(0);
      continue;
    }
    // Four samples a cycle: s0 - s2 and s1 - s3 are the cycle's two quadratures. Half a cycle
    // is left out at each end, so the words before and after the cycles never come in, however
    // the line's start falls between two samples.
    const float* s = envelope.Span(static_cast<size_t>(k), kPatternWords) + kEdgeWords;
    double in_phase = 0, quadrature = 0;
    for (int m = 0; m + 1 < apt::kSyncCycles; ++m, s += 4) in_phase += s[0] - s[2], quadrature += s[1] - s[3];
    strengths.push_back(static_cast<float>(std::hypot(in_phase, quadrature)));
  }
  return strengths;
}

TCrop FindCrop(const std::vector<float>& strengths) {
  const size_t n = strengths.size();
  if (n == 0) return {};
  std::vector<float> middle(strengths.begin() + static_cast<std::ptrdiff_t>(n / 4),
                            strengths.begin() + static_cast<std::ptrdiff_t>(n - n / 4));
  if (middle.empty()) middle = strengths;
  std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2),
                   middle.end());
  const double threshold = kThreshold * middle[middle.size() / 2];

  // Running mean of 2 kHalfWindow + 1 lines (fewer at the ends).
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + strengths[i];
  auto good = [&](size_t i) {
    const size_t from = i >= kHalfWindow ? i - kHalfWindow : 0;
    const size_t to = std::min(n, i + kHalfWindow + 1);
    return (prefix[to] - prefix[from]) / static_cast<double>(to - from) >= threshold;
  };
  size_t first = 0;
  while (first < n && !good(first)) ++first;
  if (first == n || !(threshold > 0)) {
    const auto strongest =
        static_cast<size_t>(std::max_element(strengths.begin(), strengths.end()) - strengths.begin());
    return {strongest, strongest + 1};
  }
  size_t last = n;
  while (last > first + 1 && !good(last - 1)) --last;
  return {first, last};
}

}  // namespace pellmark::decoder
