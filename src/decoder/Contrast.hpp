#pragma once
// Where black and white lie in the envelope, and the map from envelope to grey levels.
//
// From the telemetry wedges of an APT picture (2080 columns), as ReadTelemetry finds them
// (Telemetry.hpp: the frame phase from the staircase, each wedge averaged over the frames with
// outliers dropped): black = wedge 9 and white = wedge 8, the means of both fields.
// From percentiles: the 0.5 % and 99.5 % points of the given column spans (for APT both
// picture channels) are black and white; robust to a few noisy lines and to the sync's
// full-scale pulses.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "decoder/LinePicture.hpp"

namespace pellmark::decoder {

struct TLevels {
  float Black = 0;
  float White = 1;
  bool FromWedges = false;
  // From the wedges: the envelope's noise (NoiseFloor.hpp), and Black and White are amplitudes,
  // which the grey map reaches through the noise floor. 0 elsewhere.
  float Noise = 0;
};

struct TColumnSpan {
  int First = 0;
  int Count = 0;
};

std::optional<TLevels> WedgeLevels(const TLinePicture& picture);
TLevels PercentileLevels(const TLinePicture& picture, const std::vector<TColumnSpan>& spans,
                         double low = 0.005, double high = 0.995);
// 0 for black and the spans' largest value for white: the modulation as it is.
TLevels RawLevels(const TLinePicture& picture, const std::vector<TColumnSpan>& spans);

// Linear from black (0) to white (255), clipped, then gamma: grey = 255 v^(1/gamma). With a
// noise floor in the levels, an envelope value goes through its amplitude first, so the noise
// neither darkens the greys between black and white nor lifts the black; the table then spans
// the envelope from black's mean envelope to white's, and the cost of a value stays one lookup.
class TGreyMap {
 public:
  TGreyMap(TLevels levels, double gamma);
  uint8_t operator()(float value) const {
    float v = (value - black_) * scale_;
    v = v < 0 ? 0 : (v > kSteps - 1 ? kSteps - 1 : v);
    return table_[static_cast<int>(v + 0.5f)];
  }

 private:
  static constexpr int kSteps = 4096;
  float black_;
  float scale_;
  std::array<uint8_t, kSteps> table_{};
};

}  // namespace pellmark::decoder
