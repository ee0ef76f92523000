#pragma once
// The picture a synthetic recording carries: either the operator's own picture, scaled to the
// width of the format's image field, or a built-in scene of sea, land and cloud drawn from a
// seed. Values run from 0 (black) to 1 (white). Rows follow the recording's lines; a picture
// shorter than the recording starts again from its top.
//
// Two channels are offered, as a radiometer would give them: channel 0 is visible light
// (dark sea, mid-grey land, white cloud) and channel 1 thermal infrared shown the usual way,
// cold bright (grey sea, darker warm land, cloud brighter the higher its top). With a picture,
// channel 1 is either the picture itself or an infrared-like remapping of it.
#include <cstdint>

#include "synth/Picture.hpp"

namespace pellmark::synth {

enum class TChannelB : uint8_t { InfraRed, Same };

class TScene {
 public:
  // columns: the nominal width of the image field in pixels (sets the aspect of a row).
  // picture may be null (the built-in scene); it must outlive the scene. picture_b, when given
  // with a picture, is channel 1's own picture (a rendered Earth has one per channel).
  TScene(uint64_t seed, const TPicture* picture, int columns, TChannelB channel_b,
         const TPicture* picture_b = nullptr);

  int Columns() const { return columns_; }

  // The pixel in column 0 .. Columns() - 1 of the field on line `row`. A picture larger than
  // the field is averaged over each pixel's footprint; a smaller one is interpolated.
  float Pixel(int column, int row, int channel) const;

 private:
  float Builtin(int column, int row, int channel) const;
  float FromPicture(const TPicture& p, int column, int row) const;

  uint64_t seed_;
  const TPicture* picture_;
  const TPicture* picture_b_;
  int columns_;
  TChannelB channel_b_;
};

}  // namespace pellmark::synth
