#include "decoder/Crop.hpp"

#include <algorithm>
#include <cmath>

#include "decoder/AptSync.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kHalfWindow = 16;
constexpr double kThreshold = 0.98;
constexpr long kPatternWords = 32;

}  // namespace

std::vector<float> SyncStrengths(const std::vector<float>& envelope, const TLineTrack& track) {
  std::vector<float> strengths;
  strengths.reserve(track.Starts.size());
  const long last = static_cast<long>(envelope.size()) - kPatternWords;
  for (const double start : track.Starts) {
    const long k = std::lround(start);
    float best = 0;
    // The track's start is to a fraction of a word; the peak lies within one.
    for (long j = k - 1; j <= k + 1; ++j) {
      if (j >= 0 && j <= last)
        best = std::max(best, SyncACorrelation(envelope.data(), static_cast<size_t>(j)));
    }
    strengths.push_back(best);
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
