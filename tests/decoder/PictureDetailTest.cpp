// The finest detail a NOAA picture carries, alternate words, must come through a strong signal:
// whatever the phase of a word's middle against the envelope's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/Decoder.hpp"
#include "image/ImageReader.hpp"
#include "support/TempDir.hpp"
#include "synth/Picture.hpp"
#include "synth/Synth.hpp"
#include "synth/Wave.hpp"

namespace pellmark::decoder {
namespace {

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(a.size()), mb /= static_cast<double>(b.size());
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i)
    ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma), bb += (b[i] - mb) * (b[i] - mb);
  return ab / std::sqrt(aa * bb);
}

// Field A of runs of three words drawn at random (each run may differ from the next as much as
// black from white),
// sent at 30 dB: at a recording clock on the words' own (where every word's middle falls
// half-way between two envelope samples of the decoder's first pass) and off it, the decoded
// field follows the words sent. Read between two samples a word apart, each word is the mean
// of itself and its neighbour, and the correlation falls to about 0.96.
TEST(PictureDetail, AStrongSignalKeepsEveryWord) {
  constexpr int kLines = 120;
  synth::TPicture texture{apt::kImageWords, kLines, {}};
  uint32_t state = 12345;
  for (int y = 0; y < kLines; ++y) {
    float grey = 0;
    for (int x = 0; x < apt::kImageWords; ++x) {
      if (x % 3 == 0) {
        state = state * 1664525u + 1013904223u;
        grey = 0.15f + 0.7f * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
      }
      texture.Grey.push_back(grey);
    }
  }
  for (const double ppm : {0.0, 300.0}) {
    SCOPED_TRACE(testing::Message() << ppm << " ppm");
    test::TempDir dir;
    synth::TSynthOptions o;
    o.Duration = kLines / 2.0;
    o.SnrDb = 30;
    o.ClockPpm = ppm;
    o.Picture = &texture;
    synth::WriteWave(dir / "pass.wav", synth::Synthesise(o));
    std::vector<std::string> warnings;
    RunJob({(dir / "pass.wav").string(), (dir / "pass.png").string(), {"R0"}}, warnings);
    const image::TImage main = image::ReadPngStrictly((dir / "pass.png").string());
    // The first decoded line may be the first or the second sent.
    double best = -1;
    for (int offset = -1; offset <= 1; ++offset) {
      std::vector<double> decoded, sent;
      for (int y = 8; y + 8 < main.Height; ++y) {
        const int row = y + offset;
        if (row < 0 || row >= kLines) continue;
        for (int x = 8; x < apt::kImageWords - 8; ++x) {
          decoded.push_back(main.At(apt::kImageA + x, y));
          sent.push_back(texture.Grey[static_cast<size_t>(row) * apt::kImageWords + static_cast<size_t>(x)]);
        }
      }
      best = std::max(best, Correlation(decoded, sent));
    }
    EXPECT_GT(best, 0.98);
  }
}

}  // namespace
}  // namespace pellmark::decoder
