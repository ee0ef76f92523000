#include "synth/Earth.hpp"

#include <cmath>

#include "synth/ValueNoise.hpp"

namespace pellmark::synth {

namespace {

constexpr float kSea[2] = {0.08f, 0.3f};
constexpr float kLand[2] = {0.6f, 0.75f};
constexpr float kCloud[2] = {0.9f, 0.95f};

// Cloud cover 0 .. 1 at a place: three octaves of value noise over cells of about 4°.
double Cloud(uint64_t seed, double lat, double lon) {
  const double x = std::cos(lat * 0.0174533) * lon / 4.0, y = lat / 4.0;
  const double v = 0.57 * ValueNoise(seed, x, y) + 0.29 * ValueNoise(seed + 1, 2 * x, 2 * y) +
                   0.14 * ValueNoise(seed + 2, 4 * x, 4 * y);
  return Step(0.62, 0.75, v);
}

}  // namespace

TEarthPictures RenderEarth(const maps::TLandMask& land, const maps::TPositionAt& position, double start,
                           int lines, std::optional<uint64_t> cloud_seed) {
  const maps::TAptGeometry geometry(position, start, lines, 2);
  TEarthPictures out;
  for (TPicture* p : {&out.Visible, &out.Infrared}) {
    p->Width = maps::kFieldWords;
    p->Height = lines;
    p->Grey.assign(static_cast<size_t>(maps::kFieldWords) * static_cast<size_t>(lines), 0.0f);
  }
  const uint64_t seed = cloud_seed ? Mix(*cloud_seed + 0xc10d) : 0;
  for (int line = 0; line < lines; ++line) {
    for (const double dl : {-0.25, 0.25}) {
      const auto looks = geometry.ForwardRow(line + dl, -0.25, 0.5, 2 * maps::kFieldWords);
      for (int k = 0; k < 2 * maps::kFieldWords; ++k) {
        const std::optional<maps::TLonLat>& g = looks[static_cast<size_t>(k)];
        if (!g) continue;
        const bool on_land = land.IsLand(g->Lat, g->Lon);
        const double cloud = cloud_seed ? Cloud(seed, g->Lat, g->Lon) : 0.0;
        const size_t at = static_cast<size_t>(line) * maps::kFieldWords + static_cast<size_t>(k / 2);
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
