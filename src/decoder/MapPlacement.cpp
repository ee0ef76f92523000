#include "decoder/MapPlacement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "maps/MapDrawing.hpp"

namespace pellmark::decoder {

namespace {

// Every fourth word and every second line: plenty of pixels for a correlation, a sixteenth of
// the work.
constexpr int kWordStep = 4;
constexpr size_t kLineStep = 2;
constexpr int kStepsPerSecond = 4;
constexpr double kApartSeconds = 10.0;
constexpr double kLeastCorrelation = 0.2;
constexpr double kLeastMargin = 0.03;
constexpr double kLeastShare = 0.03;

bool StrongMatch(double correlation, double next_best) {
  return correlation >= kLeastCorrelation && correlation - next_best >= kLeastMargin;
}

// Too little land, or too little sea, to have a coastline worth fitting.
bool OneSided(double land_share) { return land_share < kLeastShare || land_share > 1 - kLeastShare; }

}  // namespace

std::string TPlacement::Text() const {
  char text[200];
  std::snprintf(text, sizeof text, "offset %+.2f s, correlation %.2f (next best %.2f), land %.0f %%",
                OffsetSeconds, Correlation, NextBest, 100 * LandShare);
  return text;
}

std::string TPlacement::Doubt() const {
  if (AtSearchEnd) return "the best land and sea match lay at the end of the search, the start beyond it";
  // A close match over a swath of one kind says little of where the picture lies: say so,
  // rather than call a correlation near 1 weak.
  if (StrongMatch(Correlation, NextBest) && OneSided(LandShare)) {
    return LandShare > 0.5 ? "the swath is almost all land, with no coastline to fit"
                           : "the swath is almost all sea, with no coastline to fit";
  }
  return "the land and sea match was weak";
}

TPlacement PlacePicture(const maps::TLandMask& land, const maps::TPositionAt& position, double nominal_start,
                        size_t lines, const TChannelRows& channel_b) {
  TPlacement best;
  if (lines < 2 * kLineStep) return best;
  const int words = (maps::kFieldWords - kWordStep / 2 + kWordStep - 1) / kWordStep;
  const auto used = (lines + kLineStep - 1) / kLineStep;

  // The picture, every kLineStep-th line and kWordStep-th word.
  std::vector<float> picture(used * static_cast<size_t>(words));
  std::vector<float> row(maps::kFieldWords);
  for (size_t i = 0; i < used; ++i) {
    channel_b(i * kLineStep, row.data());
    for (int w = 0; w < words; ++w)
      picture[i * static_cast<size_t>(words) + static_cast<size_t>(w)] =
          row[static_cast<size_t>(kWordStep / 2 + w * kWordStep)];
  }

  // The mask at every quarter second from the earliest start tried to the end of the picture
  // at the latest: row j is at earliest + j / 4 s, so line i at offset step k is row k + 2i.
  const double earliest = nominal_start - kSearchSeconds;
  const int offsets = static_cast<int>(2 * kSearchSeconds * kStepsPerSecond) + 1;
  const auto rows = static_cast<int>(static_cast<size_t>(offsets) + 2 * (lines - 1) + 1);
  const maps::TAptGeometry geometry(position, earliest, rows / 2.0 + 1, 4);
  const std::vector<uint8_t> mask = maps::LandRows(land, geometry, 0, 0.5, rows, kWordStep);

  std::vector<double> score(static_cast<size_t>(offsets), 0.0);
  std::vector<double> share(static_cast<size_t>(offsets), 0.0);
  for (int k = 0; k < offsets; ++k) {
    double n = 0, sx = 0, sxx = 0, sm = 0, sxm = 0;
    for (size_t i = 0; i < used; ++i) {
      const uint8_t* m = &mask[(static_cast<size_t>(k) + 2 * kLineStep * i) * static_cast<size_t>(words)];
      const float* x = &picture[i * static_cast<size_t>(words)];
      for (int w = 0; w < words; ++w) {
        if (m[w] > 1) continue;
        const double v = x[w];
        n += 1;
        sx += v;
        sxx += v * v;
        if (m[w] != 0) {
          sm += 1;
          sxm += v;
        }
      }
    }
    if (n < 100) continue;
    const double vx = sxx - sx * sx / n, vm = sm - sm * sm / n;
    share[static_cast<size_t>(k)] = sm / n;
    if (vx <= 0 || vm <= 0) continue;
    score[static_cast<size_t>(k)] = std::fabs((sxm - sx * sm / n) / std::sqrt(vx * vm));
  }
  const auto top = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
  best.OffsetSeconds = -kSearchSeconds + static_cast<double>(top) / kStepsPerSecond;
  best.Correlation = score[static_cast<size_t>(top)];
  best.LandShare = share[static_cast<size_t>(top)];
  for (int k = 0; k < offsets; ++k) {
    if (std::abs(k - top) > kApartSeconds * kStepsPerSecond)
      best.NextBest = std::max(best.NextBest, score[static_cast<size_t>(k)]);
  }
  // A best match at either end of the search most likely has its true peak beyond it (a name
  // far from the start): it tells nothing about where the picture lies.
  const bool strong = StrongMatch(best.Correlation, best.NextBest) && !OneSided(best.LandShare);
  best.AtSearchEnd = strong && (top == 0 || top == offsets - 1);
  best.Confident = strong && !best.AtSearchEnd;
  return best;
}

}  // namespace pellmark::decoder
