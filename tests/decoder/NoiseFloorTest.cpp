// The noise floor of the envelope: the Rice mean and its inverse, and the noise measured on a
// strip that carries one level on every line.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "decoder/LineTracker.hpp"
#include "decoder/NoiseFloor.hpp"

namespace pellmark::decoder {
namespace {

TEST(NoiseFloor, AmplitudeUndoesTheRiceMeanFromTheFloorToFarAboveIt) {
  // The two ends of the mean are known in closed form.
  EXPECT_NEAR(RiceMean(0, 0.2), 0.2 * std::sqrt(std::numbers::pi / 2), 1e-9);
  EXPECT_NEAR(RiceMean(1, 0.01), 1 + 0.01 * 0.01 / 2, 1e-7);
  EXPECT_DOUBLE_EQ(RiceMean(0.3, 0), 0.3);
  for (const double sigma : {0.01, 0.1, 0.3}) {
    // Up to 40 Sigma: past the table's end too.
    for (const double amplitude : {0.0, 0.3 * sigma, sigma, 2.5 * sigma, 10 * sigma, 40 * sigma}) {
      SCOPED_TRACE(testing::Message() << "sigma " << sigma << " amplitude " << amplitude);
      const TNoiseFloor floor(sigma);
      EXPECT_NEAR(floor.Amplitude(static_cast<float>(RiceMean(amplitude, sigma))), amplitude, 2e-3 * sigma);
    }
  }
  // Below the noise's own mean there is no signal; without noise nothing changes.
  EXPECT_EQ(TNoiseFloor(0.1).Amplitude(0.1f), 0.0f);
  EXPECT_EQ(TNoiseFloor().Amplitude(0.37f), 0.37f);
}

// A picture whose space strip (columns 39 .. 85) is |A + n| for complex Gaussian n of Sigma per
// component, one envelope sample a word.
struct TNoisyStrip {
  std::vector<float> Envelope;
  TLineTrack Track;
};

TNoisyStrip Strip(int lines, double sigma, double (*amplitude)(int line), uint64_t seed) {
  constexpr int kWords = 2080;
  TNoisyStrip s;
  s.Envelope.assign(static_cast<size_t>(lines) * kWords, 0.0f);
  std::mt19937_64 random(seed);
  std::normal_distribution<double> gauss(0.0, sigma);
  for (int line = 0; line < lines; ++line) {
    for (int word = 39; word < 86; ++word) {
      const std::complex<double> z(amplitude(line) + gauss(random), gauss(random));
      s.Envelope[static_cast<size_t>(line) * kWords + static_cast<size_t>(word)] =
          static_cast<float>(std::abs(z));
    }
    s.Track.Starts.push_back(static_cast<double>(line) * kWords);
    s.Track.Lengths.push_back(kWords);
  }
  return s;
}

TEST(NoiseFloor, StripNoiseIsSigmaWhateverTheLevelThroughMarksAndFades) {
  const struct {
    const char* Name;
    double Sigma;
    double (*Amplitude)(int line);
  } cases[] = {
      {"bright, little noise", 0.02, [](int) { return 0.9; }},
      {"bright, much noise", 0.3, [](int) { return 0.9; }},
      {"dark, near the floor", 0.1, [](int) { return 0.05; }},
      // Minute marks: two lines in 120 at the other end of the scale.
      {"marks", 0.05, [](int line) { return line % 120 < 2 ? 0.0 : 0.8; }},
      // The signal rising over the pass, as at acquisition.
      {"fade", 0.05, [](int line) { return 0.3 + 0.6 * line / 1200.0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TNoisyStrip s = Strip(1200, c.Sigma, c.Amplitude, 7);
    const TLinePicture picture(s.Envelope, s.Track, 2080);
    EXPECT_NEAR(StripNoise(picture, 45, 35, 0, 1200), c.Sigma, 0.02 * c.Sigma);
  }
  // A clean strip has no noise, and two lines give no measure.
  const TNoisyStrip clean = Strip(
      300, 0, [](int) { return 0.7; }, 1);
  EXPECT_EQ(StripNoise(TLinePicture(clean.Envelope, clean.Track, 2080), 45, 35, 0, 300), 0);
  const TNoisyStrip two = Strip(
      2, 0.1, [](int) { return 0.7; }, 1);
  EXPECT_EQ(StripNoise(TLinePicture(two.Envelope, two.Track, 2080), 45, 35, 0, 2), 0);
}

}  // namespace
}  // namespace pellmark::decoder
