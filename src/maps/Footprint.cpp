#include "maps/Footprint.hpp"

#include <cmath>
#include <stdexcept>

namespace pellmark::maps {

std::vector<TLonLat> SwathOutline(const TAptGeometry& geometry, double line_step) {
  if (!(line_step > 0)) throw std::invalid_argument("swath outline: the line step must be positive");
  std::vector<double> lines;
  const double last = geometry.Lines() - 1;
  for (double line = 0; line < last; line += line_step) lines.push_back(line);
  if (last >= 0) lines.push_back(last);

  std::vector<TLonLat> outline;
  const auto add = [&](double line, double word) {
    const std::optional<TLonLat> point = geometry.Forward(line, word);
    if (!point) return;
    TLonLat p = *point;
    if (outline.empty()) {
      p.Lon = std::remainder(p.Lon, 360.0);
      if (p.Lon >= 180) p.Lon -= 360;
    } else {
      p.Lon = outline.back().Lon + std::remainder(p.Lon - outline.back().Lon, 360.0);
    }
    outline.push_back(p);
  };
  // The first and last scan lines bow on the map far from the equator: they are followed word
  // by word, not cut straight across.
  constexpr int kEndSteps = 8;
  constexpr double kEndStep = (kFieldWords - 1.0) / kEndSteps;
  for (const double line : lines) add(line, 0);
  for (int k = 1; k < kEndSteps; ++k) add(lines.back(), k * kEndStep);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) add(*line, kFieldWords - 1);
  for (int k = kEndSteps - 1; k > 0; --k) add(lines.front(), k * kEndStep);
  return outline;
}

}  // namespace pellmark::maps
