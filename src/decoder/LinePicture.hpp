#pragma once
// A picture seen through a line track: one row of Width() columns per line, column i of a
// line read at the line's start plus i / Width() of the line's length. So a drifting clock
// neither slants the picture nor jitters it by a sample.
//
// The track counts in samples of the envelope the sync was found in; the picture's envelope
// may have `oversampling` samples to each of those (the same instants, and those between).
// At one sample a word columns are read by linear interpolation; oversampled, by a Lanczos
// kernel, which keeps the detail up to the words' own rate wherever a column falls between
// two samples (see SetSmoothing for weak signals).
#include <algorithm>
#include <cstddef>
#include <vector>

#include "decoder/EnvelopeStore.hpp"
#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

class TLinePicture {
 public:
  // The envelope and the track must outlive the picture.
  TLinePicture(const std::vector<float>& envelope, const TLineTrack& track, int width);
  TLinePicture(TEnvelopeView envelope, const TLineTrack& track, int width, int oversampling = 1);

  size_t Lines() const { return track_.Starts.size(); }
  // 0 (sharp, the default) .. 1: how much of each oversampled column is read as at one sample
  // a word, by linear interpolation between every oversampling-th sample, whose averaging of
  // two samples' noise a weak signal needs more than the detail. No effect without
  // oversampling.
  void SetSmoothing(float smoothing) { smoothing_ = std::clamp(smoothing, 0.0f, 1.0f); }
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
  int oversampling_;
  float smoothing_ = 0;
};

}  // namespace pellmark::decoder
