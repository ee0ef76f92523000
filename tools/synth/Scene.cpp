#include "synth/Scene.hpp"

#include <algorithm>
#include <cmath>

#include "synth/ValueNoise.hpp"

namespace pellmark::synth {
namespace {

// Coarsest features of the built-in scene span about a fifth of the field.
constexpr double kCellsAcross = 5.0;
constexpr int kOctaves = 7;

}  // namespace

TScene::TScene(uint64_t seed, const TPicture* picture, int columns, TChannelB channel_b,
               const TPicture* picture_b)
    : seed_(Mix(seed + 0x5ce9e)),
      picture_(picture),
      picture_b_(picture_b),
      columns_(columns),
      channel_b_(channel_b) {}

float TScene::Pixel(int column, int row, int channel) const {
  if (picture_ == nullptr) return Builtin(column, row, channel);
  if (channel == 1 && picture_b_ != nullptr) return FromPicture(*picture_b_, column, row);
  const float v = FromPicture(*picture_, column, row);
  if (channel == 0 || channel_b_ == TChannelB::Same) return v;
  // Bright (cloud) stays bright, the darkest surfaces turn mid-grey as warm sea does, and the
  // mid greys of land go darker: the usual look of an infrared picture beside a visible one.
  return std::clamp(0.15f + 1.15f * std::fabs(v - 0.3f), 0.0f, 1.0f);
}

float TScene::Builtin(int column, int row, int channel) const {
  const double u = (column + 0.5) / columns_ * kCellsAcross;
  const double v = static_cast<double>(row) * kCellsAcross / columns_;
  const double land = Step(0.5, 0.54, FractalNoise(seed_ + 1, u * 0.6, v * 0.6, kOctaves));
  const double cloud = Step(0.5, 0.68, FractalNoise(seed_ + 2, u, v, kOctaves));
  const double texture = FractalNoise(seed_ + 3, u * 4.0, v * 4.0, kOctaves - 2);
  const double height = FractalNoise(seed_ + 4, u * 0.8, v * 0.8, kOctaves - 2);
  double value;
  if (channel == 0) {
    const double surface = (0.07 + 0.04 * texture) * (1.0 - land) + (0.28 + 0.2 * texture) * land;
    value = surface * (1.0 - cloud) + (0.62 + 0.38 * texture) * cloud;
  } else {
    const double surface = (0.36 + 0.05 * texture) * (1.0 - land) + (0.18 + 0.14 * texture) * land;
    value = surface * (1.0 - cloud) + (0.4 + 0.6 * height) * cloud;
  }
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

float TScene::FromPicture(const TPicture& p, int column, int row) const {
  // Scaled to the field's width with its aspect kept: a pixel of the field covers scale x
  // scale pixels of the picture, and each line moves down by scale rows.
  const double scale = static_cast<double>(p.Width) / columns_;
  const double top = std::fmod(static_cast<double>(row) * scale, static_cast<double>(p.Height));
  const double left = column * scale;
  const auto at = [&](int r, int c) { return p.Grey[static_cast<size_t>(r) * p.Width + c]; };
  if (scale <= 1.0) {
    const double y = std::min(top, p.Height - 1.0);
    const double x = std::clamp(left + 0.5 * scale - 0.5, 0.0, p.Width - 1.0);
    const int r = static_cast<int>(y), c0 = static_cast<int>(x), c1 = std::min(c0 + 1, p.Width - 1);
    const double f = x - c0;
    return static_cast<float>(at(r, c0) * (1.0 - f) + at(r, c1) * f);
  }
  // At most 8 x 8 samples of the footprint, evenly spread, however large the picture.
  const int r0 = static_cast<int>(top), c0 = static_cast<int>(left);
  const int span = std::max(1, static_cast<int>(std::lround(scale)));
  const int taps = std::min(span, 8);
  double sum = 0.0;
  for (int i = 0; i < taps; ++i) {
    const int r = (r0 + i * span / taps) % p.Height;
    for (int j = 0; j < taps; ++j) sum += at(r, std::min(c0 + j * span / taps, p.Width - 1));
  }
  return static_cast<float>(sum / (taps * taps));
}

}  // namespace pellmark::synth
