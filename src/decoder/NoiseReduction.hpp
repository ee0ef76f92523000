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
// of a few lines.
#include <vector>

namespace pellmark::decoder {

inline constexpr int kWindowLines = 5;
inline constexpr int kWindowWords = 5;

// The standard deviation of the noise of a field, as described above.
double FieldNoise(const float* field, int width, int lines);

void ReduceNoise(float* field, int width, int lines, std::vector<float>& scratch);

}  // namespace pellmark::decoder
