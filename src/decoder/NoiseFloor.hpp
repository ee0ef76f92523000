#pragma once
// The noise floor of an AM envelope, and the amplitude a mean envelope stands for.
//
// The envelope is the magnitude of a complex band-pass output z = A e^{i phi} + n, n complex
// Gaussian of Sigma per component. Its mean is not A but the Rice mean
//   E|z| = Sigma sqrt(pi/2) L_1/2(-A^2 / 2 Sigma^2),
// which is Sigma sqrt(pi/2) at A = 0 and about A + Sigma^2 / 2A far above the noise. Dark levels
// are lifted far more than bright ones, so in noise every level between them reads darker than
// it is and a count read between two wedges reads low. Amplitude inverts the Rice mean: given a
// mean envelope (a wedge or a strip averaged over many words, smooth ground after the noise
// reduction) it returns the amplitude that gives it, exactly; on a single word it is close to
// sqrt(e^2 - Sigma^2), whose mean is A to second order in Sigma / A. Means below the noise's own
// (Sigma sqrt(pi/2)) are amplitude 0.
//
// Sigma is measured on the envelope's own samples in a strip that carries one level on every
// line (an APT space strip): the second difference down a column, x[y-1] - 2 x[y] + x[y+1],
// takes out the slow changes of the signal and has six times the variance of one word, since
// the noise of lines half a second apart is independent. Lines whose strip mean is far from the
// median (minute marks, a dropout) are left out with their neighbours. The variance and the mean
// together give Sigma through the Rice moments: Var = 2 Sigma^2 + A^2 - E|z|^2.
#include <cmath>
#include <cstddef>

#include "decoder/LinePicture.hpp"

namespace pellmark::decoder {

// The Rice mean above, for Sigma >= 0.
double RiceMean(double amplitude, double sigma);

class TNoiseFloor {
 public:
  TNoiseFloor() = default;  // no noise: every envelope is its own amplitude
  explicit TNoiseFloor(double sigma);

  double Sigma() const { return sigma_; }
  // No allocation and no branch out of line: it runs on every word of a product.
  float Amplitude(float envelope) const {
    if (!(sigma_ > 0)) return envelope;
    const float w = (envelope * inverse_ - kLowest) * kPerUnit;
    if (!(w > 0)) return 0.0f;
    if (w >= kEntries - 1) {
      const float x = envelope * inverse_;
      return sigma_ * std::sqrt(x * x - 1.0f);
    }
    const auto i = static_cast<int>(w);
    const float f = w - static_cast<float>(i);
    return sigma_ * (table_[i] + f * (table_[i + 1] - table_[i]));
  }

  // The table's span in envelope / Sigma, from the noise's own mean up.
  static constexpr float kLowest = 1.2533141f;  // sqrt(pi / 2)
  static constexpr int kPerUnit = 256;
  static constexpr int kEntries = 24 * kPerUnit;

 private:
  float sigma_ = 0;
  float inverse_ = 0;
  const float* table_ = nullptr;  // amplitude / Sigma at kLowest + k / kPerUnit; shared
};

// Sigma of a picture's envelope from the strip of `count` columns from `first` on lines
// [first_line, last_line), as above; 0 when fewer than three lines in a row are usable.
double StripNoise(const TLinePicture& picture, int first, int count, size_t first_line, size_t last_line);

}  // namespace pellmark::decoder
