#include "decoder/McirImage.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "maps/Projection.hpp"

namespace pellmark::decoder {

namespace {

constexpr size_t kWords = maps::kFieldWords;
constexpr size_t kBlockLines = 120;  // a minute
constexpr size_t kLeastWords = 2000;
constexpr double kClearShare = 0.9;

double WarmEnd(std::vector<float>& values) {
  const auto at = static_cast<size_t>(kClearShare * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

}  // namespace

std::vector<TRgb> McirColours(const maps::TLandMask& land, const maps::TAptGeometry& geometry,
                              const std::vector<float>& kelvin, size_t lines) {
  if (kelvin.size() < lines * kWords)
    throw std::invalid_argument("mcir: the temperatures do not cover the picture");
  std::vector<uint8_t> kind(lines * kWords, 0);  // 0: unseen, 1: sea, 2: land
  // The ground points of every kLatticeStep-th word (and the last), the words between
  // interpolated: the geometry is smooth over a few words, as the projection relies on, and
  // the geodetic conversion of every word would cost most of the product's time.
  constexpr int kStep = maps::kLatticeStep;
  constexpr int kNodes = (static_cast<int>(kWords) - 1) / kStep + 1;
  static_assert((kWords - 1) % kStep == 0, "the last word is a node");
  for (size_t line = 0; line < lines; ++line) {
    const std::vector<std::optional<maps::TLonLat>> nodes =
        geometry.ForwardRow(static_cast<double>(line), 0, kStep, kNodes);
    for (size_t w = 0; w < kWords; ++w) {
      const size_t i = line * kWords + w;
      if (std::isnan(kelvin[i])) continue;
      const size_t n = w / kStep;
      const std::optional<maps::TLonLat>& left = nodes[n];
      const std::optional<maps::TLonLat>& right = nodes[std::min<size_t>(n + 1, kNodes - 1)];
      std::optional<maps::TLonLat> ground;
      if (left && right) {
        const double f = static_cast<double>(w - n * kStep) / kStep;
        // Across the antimeridian the right node's longitude is continued from the left's.
        const double east = right->Lon - 360.0 * std::nearbyint((right->Lon - left->Lon) / 360.0);
        ground = maps::TLonLat{left->Lon + f * (east - left->Lon), left->Lat + f * (right->Lat - left->Lat)};
      } else {
        ground = geometry.Forward(static_cast<double>(line), static_cast<double>(w));
      }
      if (ground) kind[i] = land.IsLand(ground->Lat, ground->Lon) ? 2 : 1;
    }
  }

  // The clear ground's temperature per block and kind; NaN where a block has too few words.
  const size_t blocks = (lines + kBlockLines - 1) / kBlockLines;
  std::vector<double> clear[2] = {std::vector<double>(blocks, NAN), std::vector<double>(blocks, NAN)};
  std::vector<float> whole[2], values;
  for (size_t b = 0; b < blocks; ++b) {
    for (int k = 0; k < 2; ++k) {
      values.clear();
      for (size_t i = b * kBlockLines * kWords; i < std::min(lines, (b + 1) * kBlockLines) * kWords; ++i)
        if (kind[i] == k + 1) values.push_back(kelvin[i]);
      whole[k].insert(whole[k].end(), values.begin(), values.end());
      if (values.size() >= kLeastWords) clear[k][b] = WarmEnd(values);
    }
  }
  double pass[2] = {NAN, NAN};
  for (int k = 0; k < 2; ++k)
    if (whole[k].size() >= kLeastWords) pass[k] = WarmEnd(whole[k]);
  for (int k = 0; k < 2; ++k) {
    if (std::isnan(pass[k]))
      pass[k] = !std::isnan(pass[1 - k]) ? pass[1 - k] : !whole[k].empty() ? WarmEnd(whole[k]) : NAN;
    for (double& c : clear[k])
      if (std::isnan(c)) c = pass[k];
  }

  std::vector<TRgb> out(lines * kWords, TRgb{0, 0, 0});
  for (size_t line = 0; line < lines; ++line) {
    // Between the middles of the blocks either side, so the clear temperature has no steps.
    const double at = (static_cast<double>(line) + 0.5) / kBlockLines - 0.5;
    const auto below = static_cast<size_t>(std::clamp(std::floor(at), 0.0, static_cast<double>(blocks - 1)));
    const size_t above = std::min(below + 1, blocks - 1);
    const double f = std::clamp(at - static_cast<double>(below), 0.0, 1.0);
    double reference[2];
    for (int k = 0; k < 2; ++k) reference[k] = clear[k][below] + f * (clear[k][above] - clear[k][below]);
    for (size_t w = 0; w < kWords; ++w) {
      const size_t i = line * kWords + w;
      if (kind[i] == 0) continue;
      const bool on_land = kind[i] == 2;
      out[i] = McirColour(on_land, kelvin[i], reference[on_land ? 1 : 0]);
    }
  }
  return out;
}

}  // namespace pellmark::decoder
