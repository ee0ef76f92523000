#include "decoder/Contrast.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/NoiseFloor.hpp"
#include "decoder/Telemetry.hpp"

namespace pellmark::decoder {

namespace {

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
  const std::optional<TTelemetry> telemetry = ReadTelemetry(picture);
  if (!telemetry) return std::nullopt;
  const auto black = static_cast<float>(0.5 * (telemetry->A.Wedges[8] + telemetry->B.Wedges[8]));
  const auto white = static_cast<float>(0.5 * (telemetry->A.Wedges[7] + telemetry->B.Wedges[7]));
  return TLevels{black, white, true, static_cast<float>(telemetry->Noise)};
}

TLevels PercentileLevels(const TLinePicture& picture, const std::vector<TColumnSpan>& spans, double low,
                         double high) {
  float largest = 0;
  ForSamples(picture, spans, [&](float v) { largest = std::max(largest, v); });
  if (!(largest > 0)) return TLevels{0, 1, false};
  constexpr int kBins = 4096;
  std::vector<uint32_t> histogram(kBins);
  uint64_t total = 0;
  const float to_bin = (kBins - 1) / largest;
  ForSamples(picture, spans, [&](float v) {
    ++histogram[static_cast<int>(std::max(v, 0.0f) * to_bin)];
    ++total;
  });
  auto point = [&](double fraction) {
    const auto target = static_cast<uint64_t>(fraction * static_cast<double>(total));
    uint64_t seen = 0;
    for (int b = 0; b < kBins; ++b) {
      seen += histogram[b];
      if (seen > target) return (b + 0.5f) / to_bin;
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
  const TNoiseFloor floor(levels.Noise);
  if (floor.Sigma() > 0 && range > 0) {
    black_ = static_cast<float>(RiceMean(levels.Black, floor.Sigma()));
    const auto top = static_cast<float>(RiceMean(levels.White, floor.Sigma()));
    scale_ = (kSteps - 1) / (top - black_);
    for (int i = 0; i < kSteps; ++i) {
      const float amplitude = floor.Amplitude(black_ + static_cast<float>(i) / scale_);
      const double v = std::clamp((amplitude - levels.Black) / range, 0.0f, 1.0f);
      table_[i] = static_cast<uint8_t>(std::lround(255 * std::pow(v, 1 / gamma)));
    }
    return;
  }
  scale_ = range > 0 ? (kSteps - 1) / range : 0;
  for (int i = 0; i < kSteps; ++i) {
    const double v = static_cast<double>(i) / (kSteps - 1);
    table_[i] = static_cast<uint8_t>(std::lround(255 * std::pow(v, 1 / gamma)));
  }
}

}  // namespace pellmark::decoder
