#pragma once
// Noise reduction of a picture field: an adaptive local Wiener filter (the "Lee filter" of
// radar and satellite imaging: J.-S. Lee, "Digital image enhancement and noise filtering by use
// of local statistics", IEEE PAMI 2 (1980) 165-168).
//
// Each word becomes m + k (x - m), where m and v are the mean and variance of the window of
// kWindowLines lines by kWindowWords words around it and k = max(0, v - n) / v, n being the
// noise variance. Flat ground (v near n) is smoothed over the window, from the neighbouring
// lines as well as words; at an edge or in texture (v much above n) a word keeps its value,
// so edges stay as sharp as they came. Where the noise is small against the picture, k is 1
// nearly everywhere and the picture is not touched.
//
// The noise variance is measured on the field itself: APT lines are half a second apart, so
// the noise of neighbouring lines is independent while the picture changes smoothly from one
// line to the next. The second difference down a column, x[y-1] - 2 x[y] + x[y+1], takes out
// the picture's own slopes and has six times the noise variance; its median absolute value
// over 0.6745 and sqrt 6 is the noise's standard deviation, robust to the edges the picture
// has. (0 for fewer than three lines.)
//
// The field is `lines` rows of `width` floats, changed in place; `scratch` is reused storage
// of a few lines. TFieldNoiseMeter and TNoiseReducer do the same for a field that comes a line
// at a time, as a decode that never holds the whole field makes it: the meter first, over every
// line, then the reducer with the sigma it found, giving each line back kWindowLines / 2 lines
// after it came. Both give exactly what the whole-field functions give.
#include <cstddef>
#include <vector>

namespace pellmark::decoder {

inline constexpr int kWindowLines = 5;
inline constexpr int kWindowWords = 5;

// The standard deviation of the noise of a field, as described above.
double FieldNoise(const float* field, int width, int lines);

void ReduceNoise(float* field, int width, int lines, std::vector<float>& scratch);

class TFieldNoiseMeter {
 public:
  explicit TFieldNoiseMeter(int width);
  void Add(const float* row);
  double Sigma();

 private:
  int width_;
  int lines_ = 0;
  std::vector<float> rows_;  // the last two lines
  std::vector<float> differences_;
};

class TNoiseReducer {
 public:
  TNoiseReducer(int width, double sigma);
  // The next line of the field; the filtered line kWindowLines / 2 before it, or nullptr while
  // there is none yet. The line returned is valid until the next call.
  const float* Push(const float* row);
  // After the last line: the filtered lines still held, one a call, then nullptr.
  const float* Flush();

 private:
  static constexpr int kHalfLines = kWindowLines / 2, kHalfWords = kWindowWords / 2;
  static constexpr int kRing = 2 * kHalfLines + 2;  // the window and the line leaving it
  const float* Row(int y) const { return ring_.data() + static_cast<size_t>(y % kRing) * width_; }
  void Add(int y, double sign);
  // Line y from the window of lines [y - kHalfLines, y + kHalfLines] clipped to [0, last].
  const float* Filter(int y, int last);

  int width_;
  double noise_;
  int received_ = 0;
  int emitted_ = 0;
  std::vector<float> ring_;
  std::vector<double> sum_, squares_;  // column sums of the window's lines and of their squares
  std::vector<float> out_;
};

}  // namespace pellmark::decoder
