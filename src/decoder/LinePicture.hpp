#pragma once
// A picture seen through a line track: one row of Width() columns per line, column i of a
// line read at the line's start plus i / Width() of the line's length, by linear
// interpolation. So a drifting clock neither slants the picture nor jitters it by a sample.
#include <cstddef>
#include <vector>

#include "decoder/EnvelopeStore.hpp"
#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

class TLinePicture {
 public:
  // The envelope and the track must outlive the picture.
  TLinePicture(const std::vector<float>& envelope, const TLineTrack& track, int width);
  TLinePicture(TEnvelopeView envelope, const TLineTrack& track, int width);

  size_t Lines() const { return track_.Starts.size(); }
  int Width() const { return width_; }

  // Columns first .. first + count - 1 of a line into out.
  void Columns(size_t line, int first, int count, float* out) const;
  // The envelope's own samples nearest to those columns, not interpolated: interpolating
  // between two samples averages their noise away, which a measure of the noise must not see.
  void NearestSamples(size_t line, int first, int count, float* out) const;
  // Mean of columns first .. first + count - 1 of a line (count <= Width()).
  float Mean(size_t line, int first, int count) const;

 private:
  TEnvelopeView s_;
  const TLineTrack& track_;
  int width_;
};

}  // namespace pellmark::decoder
