#include "synth/Formats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "synth/AptThermal.hpp"

namespace pellmark::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The formats other than APT are drawn on a grid this fine, so that their tones keep their
// shape through the interpolation to the sample rate.
constexpr double kFineGridRate = 16384.0;

// --- NOAA APT ------------------------------------------------------------------------------

constexpr int kAptWordsPerLine = 2080;
constexpr int kAptSyncA = 0, kAptSpaceA = 39, kAptImageA = 86, kAptTelemetryA = 995;
constexpr int kAptSyncB = 1040, kAptSpaceB = 1079, kAptImageB = 1126, kAptTelemetryB = 2035;
constexpr int kAptSyncWords = 39, kAptImageWords = 909, kAptTelemetryWords = 45;
constexpr int kAptLinesPerMinute = 120, kAptWedgeLines = 8, kAptWedges = 16;

// Wedge 14, the patch temperature, and channel A's back scan, which the visible channel sees
// dark.
constexpr float kAptPatch = 0.30f, kAptBackScanA = 0.22f;

class TAptFormat final : public TLineFormat {
 public:
  TAptFormat(const TAptThermal& thermal, bool infrared_scene)
      : TLineFormat({0.5, kAptWordsPerLine, 0.07f, kAptImageWords, 0}),
        thermal_(thermal),
        infrared_scene_(infrared_scene) {}

  void FillLine(int line, const TScene& scene, float* w) override {
    // Sync A: seven 1040 Hz cycles after 4 black words; sync B: seven 832 Hz pulses.
    for (int k = 0; k < kAptSyncWords; ++k) {
      w[kAptSyncA + k] = (k >= 4 && k < 32 && (k - 4) % 4 < 2) ? 1.0f : 0.0f;
      w[kAptSyncB + k] = (k >= 4 && (k - 4) % 5 < 3) ? 1.0f : 0.0f;
    }
    const int minute = line % kAptLinesPerMinute;
    const float mark_a = minute < 2 ? 0.0f : (minute < 4 ? 1.0f : 0.0f);
    const float mark_b = minute < 2 ? 0.0f : thermal_.SpaceLevel();
    std::fill(w + kAptSpaceA, w + kAptImageA, mark_a);
    std::fill(w + kAptSpaceB, w + kAptImageB, mark_b);
    for (int k = 0; k < kAptImageWords; ++k) {
      w[kAptImageA + k] = scene.Pixel(k, line, 0);
      const float b = scene.Pixel(k, line, 1);
      w[kAptImageB + k] = infrared_scene_ ? thermal_.SceneLevel(thermal_.SceneKelvin(b)) : b;
    }
    const int wedge = (line / kAptWedgeLines) % kAptWedges;
    std::fill(w + kAptTelemetryA, w + kAptSyncB, Wedge(wedge, 0));
    std::fill(w + kAptTelemetryB, w + kAptWordsPerLine, Wedge(wedge, 1));
  }

 private:
  float Wedge(int wedge, int channel) const {
    if (wedge < 8) return static_cast<float>(wedge + 1) / 8.0f;
    if (wedge == 8) return 0.0f;
    if (wedge < 13) return thermal_.ThermometerLevel(wedge - 9);
    if (wedge == 13) return kAptPatch;
    if (wedge == 14) return channel == 0 ? kAptBackScanA : thermal_.BlackbodyLevel();
    return channel == 0 ? thermal_.IdentityLevelA() : thermal_.IdentityLevel();
  }

  const TAptThermal& thermal_;
  bool infrared_scene_;
};

// --- The formats drawn on the fine grid ------------------------------------------------------

// Fills grid points [from, to) of a line; f gets the time since the line's start.
template <typename F>
void FillSpan(float* grid, int from, int to, F f) {
  for (int k = from; k < to; ++k) grid[k] = static_cast<float>(f((k + 0.5) / kFineGridRate));
}

int PointAt(double seconds) { return static_cast<int>(std::lround(seconds * kFineGridRate)); }

// Full-depth sine modulation from black: 0.5·(1 - cos 2πft), whole cycles from the span's start.
void FillBurst(float* grid, int from, int to, double frequency) {
  const double start = from / kFineGridRate;
  FillSpan(grid, from, to,
           [&](double t) { return 0.5 * (1.0 - std::cos(kTwoPi * frequency * (t - start))); });
}

// A tone whose phase reverses every `cycles` cycles, from mid-grey: 0.5·(1 ± sin 2πft). The
// first and last stretches are half as long as the others, so that an average over two
// stretches cancels even where it overlaps the burst's ends. The reversals fall where the sine
// crosses zero, so the video stays continuous.
void FillReversingBurst(float* grid, int from, int to, double frequency, double cycles) {
  const double start = from / kFineGridRate;
  FillSpan(grid, from, to, [&](double t) {
    const double phase = frequency * (t - start);
    const auto stretch = static_cast<int64_t>(std::floor(phase / cycles + 0.5));
    return 0.5 * (1.0 + (stretch % 2 == 0 ? 1.0 : -1.0) * std::sin(kTwoPi * phase));
  });
}

// Pulses at `frequency`: white for the first half of each cycle, black for the second.
void FillPulses(float* grid, int from, int to, double frequency) {
  const double start = from / kFineGridRate;
  FillSpan(grid, from, to, [&](double t) {
    const double phase = frequency * (t - start);
    return phase - std::floor(phase) < 0.5 ? 1.0 : 0.0;
  });
}

// The image field's pixels, spread over grid points [from, to) by linear interpolation
// between pixel centres: the field keeps the resolution of its pixels, not of the grid.
// pixels: scratch for one line of the field's pixels.
void FillImage(float* grid, int from, int to, int line, const TScene& scene, int channel,
               std::vector<float>& pixels) {
  const int columns = scene.Columns();
  pixels.resize(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) pixels[static_cast<size_t>(c)] = scene.Pixel(c, line, channel);
  const double per_point = static_cast<double>(columns) / (to - from);
  for (int k = from; k < to; ++k) {
    const double x = std::clamp((k - from + 0.5) * per_point - 0.5, 0.0, columns - 1.0);
    const auto c0 = static_cast<size_t>(x);
    const size_t c1 = std::min(c0 + 1, static_cast<size_t>(columns - 1));
    const double f = x - static_cast<double>(c0);
    grid[k] = static_cast<float>(pixels[c0] * (1.0 - f) + pixels[c1] * f);
  }
}

// 8 steps falling from 7/8 of white to black.
void FillStaircase(float* grid, int from, int to) {
  const int steps = 8;
  for (int k = from; k < to; ++k) {
    const int step = std::min(steps - 1, (k - from) * steps / (to - from));
    grid[k] = static_cast<float>(steps - 1 - step) / steps;
  }
}

// The analyser averages the 256 Hz tone over 12 cycles and looks for the staircase just past
// the middle of the stretch where that average is strong, moved on by the 12 cycles: with a
// burst of 14 cycles that is where the burst ends.
constexpr double kSovietBurstCycles = 14.0, kSovietBurstHz = 256.0;
constexpr double kStaircaseStep = 1.0 / 256.0;

class TMeteorFormat final : public TLineFormat {
 public:
  explicit TMeteorFormat(bool resurs) : TLineFormat({0.5, PointAt(0.5), 0.0f, 1024, 0}), resurs_(resurs) {}

  void FillLine(int line, const TScene& scene, float* grid) override {
    const int points = Layout().GridPoints;
    const int burst_end = PointAt(kSovietBurstCycles / kSovietBurstHz);
    const int stair_length = PointAt(8 * kStaircaseStep);
    FillPulses(grid, 0, burst_end, kSovietBurstHz);
    if (resurs_) {
      FillImage(grid, burst_end, points - stair_length, line, scene, 0, pixels_);
      FillStaircase(grid, points - stair_length, points);
    } else {
      FillStaircase(grid, burst_end, burst_end + stair_length);
      FillImage(grid, burst_end + stair_length, points, line, scene, 0, pixels_);
    }
  }

 private:
  bool resurs_;
  std::vector<float> pixels_;
};

// The opening mark of a 4-line/s format: either a tone burst followed by black, or a pattern
// of white, black and white (any of which may be empty).
struct TQuarterLineMark {
  double ToneHz = 0.0;  // 0: no tone
  double ToneCycles = 0.0;
  double ReversalCycles = 0.0;  // 0: a plain burst; otherwise the phase reverses this often
  double BlackAfter = 0.0;      // seconds of black after the tone
  double WhiteFirst = 0.0;
  double Black = 0.0;
  double WhiteSecond = 0.0;
};

// Okean and Okean-O both send 1200 Hz, told apart by how long the tone keeps its phase. The
// analyser's Okean test averages the tone over 50 cycles, its Okean-O test over 12: Okean's
// burst is one coherent stretch of 60 cycles, while Okean-O's reverses its phase every 25
// cycles, so that any 50-cycle average of it cancels and any 12-cycle one mostly does not.
constexpr double kOkeanCycles = 60.0, kOkeanOCycles = 100.0, kOkeanOReversal = 25.0;
constexpr double kMeteosatCycles = 21.0;

class TQuarterLineFormat final : public TLineFormat {
 public:
  TQuarterLineFormat(const TQuarterLineMark& mark, int scene_channel)
      : TLineFormat({0.25, PointAt(0.25), 0.0f, 800, scene_channel}), mark_(mark) {}

  void FillLine(int line, const TScene& scene, float* grid) override {
    int at = 0;
    auto level = [&](double seconds, float v) {
      const int to = at + PointAt(seconds);
      std::fill(grid + at, grid + to, v);
      at = to;
    };
    if (mark_.ToneHz > 0.0) {
      const int to = PointAt(mark_.ToneCycles / mark_.ToneHz);
      if (mark_.ReversalCycles > 0.0) {
        FillReversingBurst(grid, 0, to, mark_.ToneHz, mark_.ReversalCycles);
      } else {
        FillBurst(grid, 0, to, mark_.ToneHz);
      }
      at = to;
      level(mark_.BlackAfter, 0.0f);
    } else {
      level(mark_.WhiteFirst, 1.0f);
      level(mark_.Black, 0.0f);
      level(mark_.WhiteSecond, 1.0f);
    }
    FillImage(grid, at, Layout().GridPoints, line, scene, Layout().SceneChannel, pixels_);
  }

 private:
  TQuarterLineMark mark_;
  std::vector<float> pixels_;
};

}  // namespace

std::unique_ptr<TLineFormat> MakeLineFormat(TSynthClass c, const TAptThermal* thermal, bool infrared_scene) {
  switch (c) {
    case TSynthClass::NOAA:
      if (thermal == nullptr)
        throw std::invalid_argument("a NOAA line format needs its infrared calibration");
      return std::make_unique<TAptFormat>(*thermal, infrared_scene);
    case TSynthClass::Meteor:
      return std::make_unique<TMeteorFormat>(false);
    case TSynthClass::Resurs:
      return std::make_unique<TMeteorFormat>(true);
    case TSynthClass::Okean:
      return std::make_unique<TQuarterLineFormat>(TQuarterLineMark{1200.0, kOkeanCycles, 0.0, 0.005}, 0);
    case TSynthClass::OkeanO:
      return std::make_unique<TQuarterLineFormat>(
          TQuarterLineMark{1200.0, kOkeanOCycles, kOkeanOReversal, 0.005}, 0);
    case TSynthClass::Meteosat:
      return std::make_unique<TQuarterLineFormat>(TQuarterLineMark{840.0, kMeteosatCycles, 0.0, 0.005}, 1);
    case TSynthClass::Sich:
      return std::make_unique<TQuarterLineFormat>(TQuarterLineMark{0.0, 0.0, 0.0, 0.0, 0.0, 0.020, 0.010}, 0);
    case TSynthClass::WEFAX:
      return std::make_unique<TQuarterLineFormat>(TQuarterLineMark{0.0, 0.0, 0.0, 0.0, 0.0125, 0.0125, 0.0},
                                                  0);
    case TSynthClass::Noise:
      break;
  }
  throw std::invalid_argument("white noise has no line format");
}

}  // namespace pellmark::synth
