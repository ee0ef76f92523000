// pellmark-demo-picture: a grey picture that looks like a visible-light weather-satellite view,
// drawn from a seed, for the demo's NOAA recording to carry: dark sea, a coastline with
// islands and mountains, a spiral low with its trailing front, and cells of cumulus behind it.
// The same options always give the same picture.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CommandLine.hpp"
#include "image/PngWriter.hpp"
#include "synth/ValueNoise.hpp"

namespace {

using pellmark::synth::Step;
using pellmark::synth::ValueNoise;

constexpr const char* kUsage =
    "Usage: pellmark-demo-picture [--width N] [--height N] [--seed N] OUTPUT.png\n"
    "Writes an 8-bit grey PNG of a made-up weather-satellite scene (default 909 x 480, one\n"
    "NOAA image field wide and four minutes of lines high; seed 7).\n"
    "  --help, --version\n";

// Each octave's lattice not exactly twice as fine and shifted, so the octaves' lattices do not
// line up.
constexpr pellmark::synth::TOctaveStep kOctaveStep{2.03, 17.1, 5.7};

double Fractal(uint64_t seed, double x, double y, int octaves) {
  return pellmark::synth::FractalNoise(seed, x, y, octaves, kOctaveStep);
}

// Sharp crests where the noise crosses its middle: mountain ranges.
double Ridges(uint64_t seed, double x, double y) {
  return 1.0 - std::fabs(2.0 * Fractal(seed, x, y, 5) - 1.0);
}

struct TScene {
  uint64_t Seed;
  double Aspect;  // height / width

  // x across 0..1, y down 0..Aspect; the grey level 0..1.
  double Grey(double x, double y) const {
    // Everything is drawn in warped coordinates, so no edge is a straight line or a circle.
    const double wx = x + 0.06 * (Fractal(Seed + 1, x * 3, y * 3, 4) - 0.5);
    const double wy = y + 0.06 * (Fractal(Seed + 2, x * 3, y * 3, 4) - 0.5);

    // Land rises towards the east and the south: a coast with bays, a peninsula and islands.
    const double height = Fractal(Seed + 3, wx * 2.2, wy * 2.2, 7) + 0.42 * (wx - 0.55) + 0.22 * (wy - 0.3);
    const double land = Step(0.515, 0.525, height);
    const double inland = Step(0.53, 0.68, height);
    const double texture = Fractal(Seed + 4, x * 24, y * 24, 4);
    const double mountains = inland * Step(0.6, 0.95, Ridges(Seed + 5, wx * 7, wy * 7));
    const double sea = 0.07 + 0.035 * Fractal(Seed + 6, x * 6, y * 6, 3) + 0.04 * Step(0.47, 0.515, height);
    double surface = 0.2 + 0.16 * texture + 0.16 * Fractal(Seed + 7, x * 5, y * 5, 5);
    surface += 0.1 * mountains * (Fractal(Seed + 15, x * 60, y * 60, 3) - 0.3);
    surface = sea * (1.0 - land) + surface * land;

    // A low west of the coast: two arms winding into it as logarithmic spirals, and a clear eye.
    const double cx = 0.3, cy = 0.36 * Aspect / 0.53;
    const double dx = wx - cx, dy = wy - cy;
    const double r = std::max(std::hypot(dx, dy), 1e-6);
    const double theta = std::atan2(dy, dx);
    const double arms =
        0.5 + 0.5 * std::cos(2.0 * (theta + 2.2 * std::log(r)) + 4.0 * Fractal(Seed + 8, x * 4, y * 4, 5));
    const double envelope = std::exp(-std::pow(r / 0.19, 2.0)) * Step(0.008, 0.03, r);
    const double grain = Fractal(Seed + 9, x * 16, y * 16, 6);
    const double low = Step(0.42, 0.7, arms * envelope + 0.35 * envelope + 0.45 * grain - 0.12);

    // Its front: a band trailing from the low to the east, ragged on both sides.
    const double front_y = cy + 0.06 + 0.16 * (wx - cx) + 0.04 * std::sin(wx * 9.0);
    const double across = (wy - front_y) / (0.03 + 0.025 * Fractal(Seed + 10, x * 5, y * 5, 3));
    const double front = Step(cx + 0.05, cx + 0.15, wx) * Step(1.3, 0.2, std::fabs(across)) *
                         Step(0.38, 0.62, Fractal(Seed + 11, x * 22, y * 22, 6) + 0.1);

    // Open cells of cumulus in the cold air south and west of the low.
    const double behind = Step(cy + 0.06, cy + 0.16, wy) * Step(cx + 0.35, cx + 0.1, wx) * (1.0 - front);
    const double cells = behind * Step(0.56, 0.64, Fractal(Seed + 12, x * 55, y * 55, 3));

    // Scattered fair-weather cloud over the land.
    const double fair = land * (1.0 - front) * Step(0.64, 0.8, Fractal(Seed + 13, x * 40, y * 40, 5));

    const double cloud = std::clamp(std::max({low, front, cells * 0.8, fair * 0.75}), 0.0, 1.0);
    const double tops = 0.5 + 0.5 * Step(0.25, 0.75, Fractal(Seed + 14, x * 12, y * 12, 6));
    double grey = surface * (1.0 - cloud) + tops * cloud;

    // The scan runs from horizon to horizon: the picture dims and hazes towards its edges.
    const double limb = std::cos((x - 0.5) * 0.9 * std::numbers::pi);
    grey = grey * (0.78 + 0.22 * limb) + 0.05 * (1.0 - limb);
    return std::clamp(grey, 0.0, 1.0);
  }
};

bool WritePng(const char* path, int width, int height, const std::vector<uint8_t>& pixels) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  try {
    pellmark::image::WritePng(file, path, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                              pellmark::image::TPngKind::Grey8, [&](uint32_t y, uint8_t* row) {
                                std::memcpy(row, pixels.data() + static_cast<size_t>(y) * width,
                                            static_cast<size_t>(width));
                              });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pellmark-demo-picture: %s\n", error.what());
    std::fclose(file);
    return false;
  }
  return std::fclose(file) == 0;
}

// A whole number from low to high, or the option's refusal.
int64_t ReadNumber(const std::string& option, const std::string& text, int64_t low, int64_t high) {
  int64_t out = 0;
  const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || stop != text.data() + text.size() || out < low || out > high)
    throw pellmark::core::TUsageError(option + " wants a whole number from " + std::to_string(low) + " to " +
                                      std::to_string(high));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t width = 909, height = 480, seed = 7;
  std::vector<std::string> outputs;
  pellmark::core::TCommandLine line("pellmark-demo-picture");
  line.Option({"--width"}, [&width](const std::string& v) { width = ReadNumber("--width", v, 1, 20000); })
      .Option({"--height"}, [&height](const std::string& v) { height = ReadNumber("--height", v, 1, 20000); })
      .Option({"--seed"}, [&seed](const std::string& v) { seed = ReadNumber("--seed", v, 0, INT64_MAX); })
      .Plain(outputs);
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr, [&](std::ostream& out) { out << kUsage; },
          std::string("pellmark-demo-picture ") + PELLMARK_VERSION,
          [&] {
            if (outputs.size() != 1)
              throw pellmark::core::TUsageError(outputs.empty() ? "no output file" : "one output file only");
          }))
    return *status;
  const char* output = outputs[0].c_str();

  const TScene scene{static_cast<uint64_t>(seed), static_cast<double>(height) / static_cast<double>(width)};
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const double g = scene.Grey((static_cast<double>(x) + 0.5) / static_cast<double>(width),
                                  (static_cast<double>(y) + 0.5) / static_cast<double>(width));
      pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(std::lround(g * 255.0));
    }
  }
  if (!WritePng(output, static_cast<int>(width), static_cast<int>(height), pixels)) {
    std::fprintf(stderr, "pellmark-demo-picture: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
