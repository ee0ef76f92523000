#include "decoder/LinePicture.hpp"

#include <algorithm>
#include <vector>

namespace pellmark::decoder {

TLinePicture::TLinePicture(const std::vector<float>& envelope, const TLineTrack& track, int width)
    : s_(envelope), track_(track), width_(width) {}

void TLinePicture::Columns(size_t line, int first, int count, float* out) const {
  const double start = track_.Starts[line];
  const double step = track_.Lengths[line] / width_;
  const double last = static_cast<double>(s_.size() - 1);
  const float* s = s_.data();
  for (int i = 0; i < count; ++i) {
    const double pos = std::clamp(start + (first + i) * step, 0.0, last);
    const auto k = static_cast<size_t>(pos);
    const auto f = static_cast<float>(pos - static_cast<double>(k));
    const float a = s[k];
    const float b = k + 1 < s_.size() ? s[k + 1] : a;
    out[i] = a + f * (b - a);
  }
}

void TLinePicture::NearestSamples(size_t line, int first, int count, float* out) const {
  const double start = track_.Starts[line];
  const double step = track_.Lengths[line] / width_;
  const double last = static_cast<double>(s_.size() - 1);
  for (int i = 0; i < count; ++i) {
    out[i] = s_[static_cast<size_t>(std::clamp(start + (first + i) * step + 0.5, 0.0, last))];
  }
}

float TLinePicture::Mean(size_t line, int first, int count) const {
  thread_local std::vector<float> buffer;
  buffer.resize(static_cast<size_t>(std::max(count, 0)));
  Columns(line, first, count, buffer.data());
  double sum = 0;
  for (float v : buffer) sum += v;
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

}  // namespace pellmark::decoder
