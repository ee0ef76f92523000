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
  std::string out = text;
  if (CloudShare > 0) {
    std::snprintf(text, sizeof text, ", %.0f %% set aside as cloud", 100 * CloudShare);
    out += text;
  }
  return out;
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

namespace {

// Which of the sampled pixels are cloud. Cloud is bright in both fields: it reflects in the
// visible and is cold (shown bright) in the infrared, where land and sea each stand below it
// in one field or the other. The pixels are sorted into three groups by their place in the
// plane of the two fields (each scaled to its own 2nd to 98th percentile); the group brighter
// than both others in both fields, by a clear step, is cloud. A sky without cloud has no such
// group (its brightest land stays with the land, or is no brighter in the infrared), and a
// wrongly set-aside share of land changes only how many pixels vote, not where they lie.
std::vector<uint8_t> CloudPixels(const std::vector<float>& a, const std::vector<float>& b) {
  constexpr int kGroups = 3;
  constexpr double kLeastStep = 0.15;
  const size_t n = a.size();
  std::vector<uint8_t> cloud(n, 0);
  if (n < 100) return cloud;
  const auto scaled = [n](const std::vector<float>& v) {
    std::vector<float> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const float low = sorted[n / 50], high = sorted[n - 1 - n / 50];
    std::vector<float> out(n, 0.0f);
    if (high > low)
      for (size_t i = 0; i < n; ++i) out[i] = (v[i] - low) / (high - low);
    return out;
  };
  const std::vector<float> x = scaled(a), y = scaled(b);
  // Start from the darkest, middle and brightest fifths of the two fields' sum.
  std::vector<float> sum(n);
  for (size_t i = 0; i < n; ++i) sum[i] = x[i] + y[i];
  std::vector<float> order = sum;
  std::sort(order.begin(), order.end());
  double cx[kGroups], cy[kGroups];
  const double starts[kGroups] = {0.1, 0.5, 0.9};
  for (int g = 0; g < kGroups; ++g) {
    const float at = order[static_cast<size_t>(starts[g] * static_cast<double>(n - 1))];
    double sx = 0, sy = 0, count = 0;
    for (size_t i = 0; i < n; ++i) {
      if (std::fabs(sum[i] - at) > 0.05f) continue;
      sx += x[i];
      sy += y[i];
      count += 1;
    }
    cx[g] = count > 0 ? sx / count : at / 2;
    cy[g] = count > 0 ? sy / count : at / 2;
  }
  std::vector<uint8_t> group(n, 0);
  for (int round = 0; round < 20; ++round) {
    double sx[kGroups] = {}, sy[kGroups] = {}, count[kGroups] = {};
    for (size_t i = 0; i < n; ++i) {
      int nearest = 0;
      double least = 1e300;
      for (int g = 0; g < kGroups; ++g) {
        const double d = (x[i] - cx[g]) * (x[i] - cx[g]) + (y[i] - cy[g]) * (y[i] - cy[g]);
        if (d < least) {
          least = d;
          nearest = g;
        }
      }
      group[i] = static_cast<uint8_t>(nearest);
      sx[nearest] += x[i];
      sy[nearest] += y[i];
      count[nearest] += 1;
    }
    for (int g = 0; g < kGroups; ++g) {
      if (count[g] == 0) continue;
      cx[g] = sx[g] / count[g];
      cy[g] = sy[g] / count[g];
    }
  }
  int top = 0;
  for (int g = 1; g < kGroups; ++g)
    if (cx[g] + cy[g] > cx[top] + cy[top]) top = g;
  for (int g = 0; g < kGroups; ++g) {
    if (g == top) continue;
    if (cx[top] - cx[g] < kLeastStep || cy[top] - cy[g] < kLeastStep) return cloud;
  }
  for (size_t i = 0; i < n; ++i) cloud[i] = group[i] == top ? 1 : 0;
  return cloud;
}

struct TSearch {
  std::vector<double> Score, Share;
};

// The placement at the best offset of a search, and its doubt.
TPlacement Best(const TSearch& search, int first, int last) {
  TPlacement best;
  const int offsets = static_cast<int>(search.Score.size());
  int top = first;
  for (int k = first; k <= last; ++k)
    if (search.Score[static_cast<size_t>(k)] > search.Score[static_cast<size_t>(top)]) top = k;
  best.OffsetSeconds = -kSearchSeconds + static_cast<double>(top) / kStepsPerSecond;
  best.Correlation = search.Score[static_cast<size_t>(top)];
  best.LandShare = search.Share[static_cast<size_t>(top)];
  for (int k = 0; k < offsets; ++k) {
    if (std::abs(k - top) > kApartSeconds * kStepsPerSecond)
      best.NextBest = std::max(best.NextBest, search.Score[static_cast<size_t>(k)]);
  }
  // A best match at either end of the search most likely has its true peak beyond it (a name
  // far from the start): it tells nothing about where the picture lies.
  const bool strong = StrongMatch(best.Correlation, best.NextBest) && !OneSided(best.LandShare);
  best.AtSearchEnd = strong && (top == 0 || top == offsets - 1);
  best.Confident = strong && !best.AtSearchEnd;
  return best;
}

}  // namespace

TPlacement PlacePicture(const maps::TLandMask& land, const maps::TPositionAt& position, double nominal_start,
                        size_t lines, const TChannelRows& channel_a, const TChannelRows& channel_b,
                        const TOffsetWindow& window) {
  TPlacement best;
  if (lines < 2 * kLineStep) return best;
  const int words = (maps::kFieldWords - kWordStep / 2 + kWordStep - 1) / kWordStep;
  const auto used = (lines + kLineStep - 1) / kLineStep;

  // Both fields, every kLineStep-th line, each sample the mean of the kWordStep + 1 words
  // centred on the word the mask is drawn for (a fifth of the noise's variance of one word).
  std::vector<float> field_a(used * static_cast<size_t>(words)), picture(used * static_cast<size_t>(words));
  std::vector<float> row(maps::kFieldWords);
  for (const auto& [source, into] : {std::pair{&channel_a, &field_a}, std::pair{&channel_b, &picture}}) {
    for (size_t i = 0; i < used; ++i) {
      (*source)(i * kLineStep, row.data());
      for (int w = 0; w < words; ++w) {
        const int middle = kWordStep / 2 + w * kWordStep;
        const int low = std::max(0, middle - kWordStep / 2);
        const int high = std::min(maps::kFieldWords - 1, middle + kWordStep / 2);
        float sum = 0;
        for (int k = low; k <= high; ++k) sum += row[static_cast<size_t>(k)];
        (*into)[i * static_cast<size_t>(words) + static_cast<size_t>(w)] =
            sum / static_cast<float>(high - low + 1);
      }
    }
  }
  const std::vector<uint8_t> cloud = CloudPixels(field_a, picture);

  // The mask at every quarter second from the earliest start tried to the end of the picture
  // at the latest: row j is at earliest + j / 4 s, so line i at offset step k is row k + 2i.
  const double earliest = nominal_start - kSearchSeconds;
  const int offsets = static_cast<int>(2 * kSearchSeconds * kStepsPerSecond) + 1;
  const auto rows = static_cast<int>(static_cast<size_t>(offsets) + 2 * (lines - 1) + 1);
  const maps::TAptGeometry geometry(position, earliest, rows / 2.0 + 1, 4);
  const std::vector<uint8_t> mask = maps::LandRows(land, geometry, 0, 0.5, rows, kWordStep);

  // Two searches in one sweep: every pixel voting, and the clear ones only.
  TSearch all{std::vector<double>(static_cast<size_t>(offsets), 0.0),
              std::vector<double>(static_cast<size_t>(offsets), 0.0)};
  TSearch clear = all;
  for (int k = 0; k < offsets; ++k) {
    double sums[2][5] = {};  // n, sx, sxx, sm, sxm; of all pixels, of the clear ones
    for (size_t i = 0; i < used; ++i) {
      const uint8_t* m = &mask[(static_cast<size_t>(k) + 2 * kLineStep * i) * static_cast<size_t>(words)];
      const float* x = &picture[i * static_cast<size_t>(words)];
      const uint8_t* c = &cloud[i * static_cast<size_t>(words)];
      for (int w = 0; w < words; ++w) {
        if (m[w] > 1) continue;
        const double v = x[w];
        const double on_land = m[w];
        for (int s = 0; s < (c[w] != 0 ? 1 : 2); ++s) {
          double* t = sums[s];
          t[0] += 1;
          t[1] += v;
          t[2] += v * v;
          t[3] += on_land;
          t[4] += on_land * v;
        }
      }
    }
    for (int s = 0; s < 2; ++s) {
      const auto [n, sx, sxx, sm, sxm] = sums[s];
      TSearch& into = s == 0 ? all : clear;
      if (n < 100) continue;
      const double vx = sxx - sx * sx / n, vm = sm - sm * sm / n;
      into.Share[static_cast<size_t>(k)] = sm / n;
      if (vx <= 0 || vm <= 0) continue;
      into.Score[static_cast<size_t>(k)] = std::fabs((sxm - sx * sm / n) / std::sqrt(vx * vm));
    }
  }
  // The clear pixels' match when it can be trusted; a cloud screen that left too little to
  // match (or set aside what was not cloud) gives way to every pixel's.
  const TPlacement screened = Best(clear, 0, offsets - 1);
  const bool use_clear = screened.Confident || !Best(all, 0, offsets - 1).Confident;
  const TSearch& chosen = use_clear ? clear : all;
  best = Best(chosen, 0, offsets - 1);
  best.CloudShare = 0;
  for (const uint8_t c : cloud) best.CloudShare += c;
  best.CloudShare /= static_cast<double>(cloud.size());
  if (!use_clear) best.CloudShare = 0;

  // The best match within the offsets the recording's name allows, for a caller who has no
  // better clock than the name.
  const auto step = [](double seconds) {
    return static_cast<int>(std::lround((seconds + kSearchSeconds) * kStepsPerSecond));
  };
  const int first = std::clamp(step(window.Earliest), 0, offsets - 1);
  const int last = std::clamp(step(window.Latest), 0, offsets - 1);
  if (first <= last) {
    const TPlacement inside = Best(chosen, first, last);
    best.WindowOffsetSeconds = inside.OffsetSeconds;
    best.WindowCorrelation = inside.Correlation;
  }
  return best;
}

}  // namespace pellmark::decoder
