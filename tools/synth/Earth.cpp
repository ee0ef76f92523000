#include "synth/Earth.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "synth/ValueNoise.hpp"

namespace pellmark::synth {

namespace {

constexpr float kSea[2] = {0.08f, 0.3f};
constexpr float kLand[2] = {0.6f, 0.75f};
constexpr float kCloud[2] = {0.9f, 0.95f};

// The field cloud is cut from at a place: three octaves of value noise over cells of about 4°.
double CloudField(uint64_t seed, double lat, double lon) {
  const double x = std::cos(lat * 0.0174533) * lon / 4.0, y = lat / 4.0;
  return 0.57 * ValueNoise(seed, x, y) + 0.29 * ValueNoise(seed + 1, 2 * x, 2 * y) +
         0.14 * ValueNoise(seed + 2, 4 * x, 4 * y);
}

// Cloud 0 .. 1 from the field: clear below the cut, overcast a little above it.
constexpr double kCloudEdge = 0.13;
double Cloud(double cut, double field) { return Step(cut - kCloudEdge / 2, cut + kCloudEdge / 2, field); }

}  // namespace

TEarthPictures RenderEarth(const maps::TLandMask& land, const maps::TPositionAt& position, double start,
                           int lines, std::optional<uint64_t> cloud_seed, std::optional<double> cloud_cover,
                           const maps::TScanner& scanner) {
  if (cloud_cover && !(*cloud_cover >= 0 && *cloud_cover <= 1))
    throw std::invalid_argument("cloud cover: a share from 0 to 1");
  const maps::TScanGeometry geometry(scanner, position, start, lines, 2);
  const int words = scanner.Words;
  TEarthPictures out;
  for (TPicture* p : {&out.Visible, &out.Infrared}) {
    p->Width = words;
    p->Height = lines;
    p->Grey.assign(static_cast<size_t>(words) * static_cast<size_t>(lines), 0.0f);
  }
  const uint64_t seed = cloud_seed ? Mix(*cloud_seed + 0xc10d) : 0;
  // The cut that leaves `cloud_cover` of the looks above it; by default the one the field was
  // drawn for.
  double cut = 0.685;
  if (cloud_seed && cloud_cover) {
    std::vector<double> field;
    for (int line = 0; line < lines; ++line) {
      for (const double dl : {-0.25, 0.25}) {
        for (const auto& g : geometry.ForwardRow(line + dl, -0.25, 0.5, 2 * words))
          if (g) field.push_back(CloudField(seed, g->Lat, g->Lon));
      }
    }
    if (!field.empty()) {
      const auto at =
          static_cast<size_t>(std::lround((1 - *cloud_cover) * static_cast<double>(field.size() - 1)));
      std::nth_element(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(at), field.end());
      cut = field[at];
      if (*cloud_cover == 0) cut = 2;   // nowhere
      if (*cloud_cover == 1) cut = -1;  // everywhere
    }
  }
  for (int line = 0; line < lines; ++line) {
    for (const double dl : {-0.25, 0.25}) {
      const auto looks = geometry.ForwardRow(line + dl, -0.25, 0.5, 2 * words);
      for (int k = 0; k < 2 * words; ++k) {
        const std::optional<maps::TLonLat>& g = looks[static_cast<size_t>(k)];
        if (!g) continue;
        const bool on_land = land.IsLand(g->Lat, g->Lon);
        const double cloud = cloud_seed ? Cloud(cut, CloudField(seed, g->Lat, g->Lon)) : 0.0;
        const size_t at = static_cast<size_t>(line) * words + static_cast<size_t>(k / 2);
        for (int c = 0; c < 2; ++c) {
          const double surface = on_land ? kLand[c] : kSea[c];
          TPicture& p = c == 0 ? out.Visible : out.Infrared;
          p.Grey[at] += static_cast<float>(0.25 * (surface * (1 - cloud) + kCloud[c] * cloud));
        }
      }
    }
  }
  return out;
}

}  // namespace pellmark::synth
