#include "decoder/Contrast.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoder/AptFormat.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kFrameLines = apt::kWedgeLines * apt::kWedgesPerFrame;  // 128
constexpr int kStaircaseWedges = 9;
constexpr double kMinWedgeCorrelation = 0.98;
// The central words of a telemetry column and the central lines of a wedge: the edges blur.
constexpr int kTelemetryMargin = 8;
constexpr int kWedgeMargin = 1;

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

// Every fourth column of the spans of every line, which is plenty for the levels.
template <typename F>
void ForSamples(const TLinePicture& picture, const std::vector<TColumnSpan>& spans, F&& use) {
  std::vector<float> columns(static_cast<size_t>(picture.Width()));
  for (size_t line = 0; line < picture.Lines(); ++line) {
    for (const TColumnSpan& span : spans) {
      picture.Columns(line, span.First, span.Count, columns.data());
      for (int i = 0; i < span.Count; i += 4) use(columns[i]);
    }
  }
}

}  // namespace

std::optional<TLevels> WedgeLevels(const TLinePicture& picture) {
  const size_t lines = picture.Lines();
  if (lines < static_cast<size_t>(kFrameLines) || picture.Width() != apt::kLineWords) return std::nullopt;
  const int width = apt::kTelemetryWords - 2 * kTelemetryMargin;
  std::vector<double> telemetry(lines);
  for (size_t line = 0; line < lines; ++line) {
    telemetry[line] = 0.5 * (picture.Mean(line, apt::kTelemetryA + kTelemetryMargin, width) +
                             picture.Mean(line, apt::kTelemetryB + kTelemetryMargin, width));
  }
  double expected[kStaircaseWedges];
  for (int w = 0; w < 8; ++w) expected[w] = (w + 1) / 8.0;
  expected[8] = 0;

  double bestScore = -2;
  double bestMeans[kStaircaseWedges] = {};
  for (int phase = 0; phase < kFrameLines; ++phase) {
    double sums[kStaircaseWedges] = {};
    int counts[kStaircaseWedges] = {};
    for (size_t line = static_cast<size_t>(phase); line < lines; ++line) {
      const int inFrame = static_cast<int>((line - phase) % kFrameLines);
      const int wedge = inFrame / apt::kWedgeLines;
      const int row = inFrame % apt::kWedgeLines;
      if (wedge >= kStaircaseWedges || row < kWedgeMargin || row >= apt::kWedgeLines - kWedgeMargin) continue;
      sums[wedge] += telemetry[line];
      ++counts[wedge];
    }
    double means[kStaircaseWedges];
    bool complete = true;
    for (int w = 0; w < kStaircaseWedges; ++w) {
      complete = complete && counts[w] > 0;
      means[w] = counts[w] > 0 ? sums[w] / counts[w] : 0;
    }
    if (!complete) continue;
    const double score = Correlation(means, expected, kStaircaseWedges);
    if (score > bestScore) {
      bestScore = score;
      std::copy(means, means + kStaircaseWedges, bestMeans);
    }
  }
  if (bestScore < kMinWedgeCorrelation || !(bestMeans[7] > bestMeans[8])) return std::nullopt;
  return TLevels{static_cast<float>(bestMeans[8]), static_cast<float>(bestMeans[7]), true};
}

TLevels PercentileLevels(const TLinePicture& picture, const std::vector<TColumnSpan>& spans, double low,
                         double high) {
  float largest = 0;
  ForSamples(picture, spans, [&](float v) { largest = std::max(largest, v); });
  if (!(largest > 0)) return TLevels{0, 1, false};
  constexpr int kBins = 4096;
  std::vector<uint32_t> histogram(kBins);
  uint64_t total = 0;
  const float toBin = (kBins - 1) / largest;
  ForSamples(picture, spans, [&](float v) {
    ++histogram[static_cast<int>(std::max(v, 0.0f) * toBin)];
    ++total;
  });
  auto point = [&](double fraction) {
    const auto target = static_cast<uint64_t>(fraction * static_cast<double>(total));
    uint64_t seen = 0;
    for (int b = 0; b < kBins; ++b) {
      seen += histogram[b];
      if (seen > target) return (b + 0.5f) / toBin;
    }
    return largest;
  };
  TLevels levels{point(low), point(high), false};
  if (!(levels.White > levels.Black)) levels = TLevels{0, largest, false};
  return levels;
}

TLevels RawLevels(const TLinePicture& picture, const std::vector<TColumnSpan>& spans) {
  float largest = 0;
  ForSamples(picture, spans, [&](float v) { largest = std::max(largest, v); });
  return TLevels{0, largest > 0 ? largest : 1, false};
}

TGreyMap::TGreyMap(TLevels levels, double gamma) : black_(levels.Black) {
  const float range = levels.White - levels.Black;
  scale_ = range > 0 ? (kSteps - 1) / range : 0;
  for (int i = 0; i < kSteps; ++i) {
    const double v = static_cast<double>(i) / (kSteps - 1);
    table_[i] = static_cast<uint8_t>(std::lround(255 * std::pow(v, 1 / gamma)));
  }
}

}  // namespace pellmark::decoder
