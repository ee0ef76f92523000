#include "decoder/LinePicture.hpp"

#include <algorithm>
#include <vector>

namespace pellmark::decoder {

TLinePicture::TLinePicture(const std::vector<float>& envelope, const TLineTrack& track, int width)
    : TLinePicture(TEnvelopeView(envelope), track, width) {}

TLinePicture::TLinePicture(TEnvelopeView envelope, const TLineTrack& track, int width)
    : s_(envelope), track_(track), width_(width) {}

void TLinePicture::Columns(size_t line, int first, int count, float* out) const {
  if (count <= 0) return;
  const size_t size = s_.Size();
  const double start = track_.Starts[line];
  const double step = track_.Lengths[line] / width_;
  const double last = static_cast<double>(size - 1);
  auto position = [&](int i) { return std::clamp(start + (first + i) * step, 0.0, last); };
  // Positions grow along the line, so the first and last give the samples it reads.
  const auto low = static_cast<size_t>(position(0));
  const size_t high = std::min(size - 1, static_cast<size_t>(position(count - 1)) + 1);
  const float* s = s_.Span(low, high - low + 1);
  for (int i = 0; i < count; ++i) {
    const double pos = position(i);
    const auto k = static_cast<size_t>(pos);
    const auto f = static_cast<float>(pos - static_cast<double>(k));
    const float a = s[k - low];
    const float b = k + 1 < size ? s[k + 1 - low] : a;
    out[i] = a + f * (b - a);
  }
}

void TLinePicture::NearestSamples(size_t line, int first, int count, float* out) const {
  if (count <= 0) return;
  const double start = track_.Starts[line];
  const double step = track_.Lengths[line] / width_;
  const double last = static_cast<double>(s_.Size() - 1);
  auto index = [&](int i) {
    return static_cast<size_t>(std::clamp(start + (first + i) * step + 0.5, 0.0, last));
  };
  const size_t low = index(0);
  const float* s = s_.Span(low, index(count - 1) - low + 1);
  for (int i = 0; i < count; ++i) out[i] = s[index(i) - low];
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
