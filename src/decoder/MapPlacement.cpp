#include "decoder/MapPlacement.hpp"

#include <algorithm>
#include <array>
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
  std::vector<float> clear_weight(cloud.size());
  for (size_t i = 0; i < cloud.size(); ++i) clear_weight[i] = cloud[i] != 0 ? 0.0f : 1.0f;

  // The mask at every quarter second from the earliest start tried to the end of the picture
  // at the latest: row j is at earliest + j / 4 s, so line i at offset step k is row k + 2i.
  const double earliest = nominal_start - kSearchSeconds;
  const int offsets = static_cast<int>(2 * kSearchSeconds * kStepsPerSecond) + 1;
  const auto rows = static_cast<int>(static_cast<size_t>(offsets) + 2 * (lines - 1) + 1);
  const maps::TAptGeometry geometry(position, earliest, rows / 2.0 + 1, 4);
  const std::vector<uint8_t> mask = maps::LandRows(land, geometry, 0, 0.5, rows, kWordStep);

  // Two searches in one sweep: every pixel voting, and the clear ones only. A mask row that
  // looks at the Earth everywhere takes every pixel of its line, whose sums over the picture
  // alone are the same at every offset: only the sums with the mask are left to the loop.
  const auto words_z = static_cast<size_t>(words);
  std::vector<float> clear_value(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) clear_value[i] = clear_weight[i] * picture[i];
  std::vector<std::array<double, 6>> line_sums(used);  // n, sx, sxx; then of the clear pixels
  for (size_t i = 0; i < used; ++i) {
    std::array<double, 6>& t = line_sums[i];
    for (size_t w = 0; w < words_z; ++w) {
      const double v = picture[i * words_z + w], c = clear_weight[i * words_z + w];
      t[0] += 1;
      t[1] += v;
      t[2] += v * v;
      t[3] += c;
      t[4] += c * v;
      t[5] += c * v * v;
    }
  }
  std::vector<uint8_t> whole_row(static_cast<size_t>(rows), 1);
  for (size_t r = 0; r < whole_row.size(); ++r)
    for (size_t w = 0; w < words_z; ++w)
      if (mask[r * words_z + w] > 1) whole_row[r] = 0;

  TSearch all{std::vector<double>(static_cast<size_t>(offsets), 0.0),
              std::vector<double>(static_cast<size_t>(offsets), 0.0)};
  TSearch clear = all;
  for (int k = 0; k < offsets; ++k) {
    // n, sx, sxx, sm, sxm of all pixels and of the clear ones.
    double n = 0, sx = 0, sxx = 0, sm = 0, sxm = 0;
    double cn = 0, csx = 0, csxx = 0, csm = 0, csxm = 0;
    for (size_t i = 0; i < used; ++i) {
      const size_t row_at = static_cast<size_t>(k) + 2 * kLineStep * i;
      const uint8_t* m = &mask[row_at * words_z];
      const float* x = &picture[i * words_z];
      const float* weight = &clear_weight[i * words_z];
      const float* xc = &clear_value[i * words_z];
      if (whole_row[row_at] != 0) {
        const std::array<double, 6>& t = line_sums[i];
        n += t[0];
        sx += t[1];
        sxx += t[2];
        cn += t[3];
        csx += t[4];
        csxx += t[5];
        float a = 0, b = 0, c = 0, d = 0;
        for (size_t w = 0; w < words_z; ++w) {
          const float on_land = m[w];
          a += on_land;
          b += on_land * x[w];
          c += on_land * weight[w];
          d += on_land * xc[w];
        }
        sm += a;
        sxm += b;
        csm += c;
        csxm += d;
        continue;
      }
      for (size_t w = 0; w < words_z; ++w) {
        if (m[w] > 1) continue;
        const double v = x[w], on_land = m[w], c = weight[w];
        n += 1;
        sx += v;
        sxx += v * v;
        sm += on_land;
        sxm += on_land * v;
        cn += c;
        csx += c * v;
        csxx += c * v * v;
        csm += c * on_land;
        csxm += c * on_land * v;
      }
    }
    const double sums[2][5] = {{cn, csx, csxx, csm, csxm}, {n, sx, sxx, sm, sxm}};
    for (int s = 0; s < 2; ++s) {
      const auto [n, sx, sxx, sm, sxm] = sums[s];
      TSearch& into = s == 0 ? clear : all;
      if (n < 100) continue;
      const double vx = sxx - sx * sx / n, vm = sm - sm * sm / n;
      into.Share[static_cast<size_t>(k)] = sm / n;
      if (vx <= 0 || vm <= 0) continue;
      into.Score[static_cast<size_t>(k)] = std::fabs((sxm - sx * sm / n) / std::sqrt(vx * vm));
    }
  }
  // The clear pixels' match when it can be trusted; a cloud screen that left too little to
  // match (or set aside what was not cloud) gives way to every pixel's. When neither is to be
  // trusted, the one standing further above its next best says more of why.
  const TPlacement screened = Best(clear, 0, offsets - 1);
  const TPlacement unscreened = Best(all, 0, offsets - 1);
  const bool use_clear =
      screened.Confident || (!unscreened.Confident && screened.Correlation - screened.NextBest >
                                                          unscreened.Correlation - unscreened.NextBest);
  const TSearch& chosen = use_clear ? clear : all;
  best = use_clear ? screened : unscreened;
  if (use_clear) {
    for (const uint8_t c : cloud) best.CloudShare += c;
    best.CloudShare /= static_cast<double>(cloud.size());
  }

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
