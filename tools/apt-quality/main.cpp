// pellmark-apt-quality: how close a decoded NOAA picture comes to the one the synthesiser sent,
// with the decoder's noise reduction off and on. For each SNR it synthesises a pass, decodes
// it in-process as dunmerrow does (envelope, line sync, contrast from the wedges, 8-bit grey)
// and prints
//   - the correlation of image A's middle third of rows with the scene that was sent, and
//   - the 10 %-90 % width in words of the sharp vertical edges of a test picture, from the
//     mean across-edge profile of all rows (blur, not noise).
// Usage: pellmark-apt-quality [--duration S] [--seed N] SNR...   (default 900 s, seed 1)
// With --sweep (and --full for the whole matrix) it runs the fidelity sweep instead (Sweep.hpp):
// passes at SNRs from +30 to -6 dB, clock errors, carrier offsets and a dropout, each decoded
// as dunmerrow decodes it and compared with the picture and temperatures sent.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Sweep.hpp"
#include "core/CommandLine.hpp"
#include "decoder/AptFormat.hpp"
#include "decoder/AptSync.hpp"
#include "decoder/Contrast.hpp"
#include "decoder/EnvelopeResampler.hpp"
#include "decoder/LinePicture.hpp"
#include "decoder/Products.hpp"
#include "synth/Scene.hpp"
#include "synth/Synth.hpp"

namespace {

using namespace pellmark;
using namespace pellmark::decoder;
using tools::Correlation;

constexpr int kField = apt::kImageWords;
// The edge picture: bands of 101 columns, alternately dark and bright.
constexpr int kBand = 101;

struct TDecoded {
  std::vector<uint8_t> Off, On;  // field A, lines x 909, grey
  size_t Lines = 0;
};

TDecoded Decode(const synth::TRecording& recording) {
  TEnvelopeResampler resampler(recording.SampleRate, apt::kWordRate, apt::kCarrierHz, 2000);
  std::vector<float> envelope;
  resampler.Push(recording.Samples.data(), recording.Samples.size(), envelope);
  resampler.Finish(envelope);
  const TLineTrack track = FindAptLines(envelope, "pass");
  const TLinePicture picture(envelope, track, apt::kLineWords);
  const std::optional<TLevels> wedges = WedgeLevels(picture);
  const TLevels levels =
      wedges ? *wedges : PercentileLevels(picture, {{apt::kImageA, kField}, {apt::kImageB, kField}});
  const TGreyMap map(levels, 1.0);
  TDecoded d;
  d.Lines = picture.Lines();
  TAptFields fields(picture);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) fields.ReduceNoise();
    std::vector<uint8_t>& out = pass == 0 ? d.Off : d.On;
    out.resize(d.Lines * kField);
    for (size_t i = 0; i < out.size(); ++i) out[i] = map(fields.Field(0)[i]);
  }
  return d;
}

// The best over small line offsets: the first decoded line may be the first or second sent.
double SceneCorrelation(const std::vector<uint8_t>& field, size_t lines, const synth::TScene& scene) {
  double best = -1;
  for (int offset = -1; offset <= 2; ++offset) {
    std::vector<double> a, b;
    for (size_t y = lines / 3; y < 2 * lines / 3; ++y) {
      const long row = static_cast<long>(y) + offset;
      if (row < 0) continue;
      for (int x = 0; x < kField; ++x) {
        a.push_back(field[y * kField + x]);
        b.push_back(scene.Pixel(x, static_cast<int>(row), 0));
      }
    }
    best = std::max(best, Correlation(a, b));
  }
  return best;
}

// The mean 10 %-90 % width of the band edges, from the all-rows mean profile.
double EdgeWidth(const std::vector<uint8_t>& field, size_t lines) {
  std::vector<double> profile(kField, 0.0);
  for (size_t y = 2; y + 2 < lines; ++y) {
    for (int x = 0; x < kField; ++x) profile[static_cast<size_t>(x)] += field[y * kField + x];
  }
  double total = 0;
  int edges = 0;
  for (int edge = kBand; edge + kBand / 2 < kField; edge += kBand) {
    const int from = edge - kBand / 2, to = edge + kBand / 2;
    const double low = profile[static_cast<size_t>(from + 10)], high = profile[static_cast<size_t>(to - 10)];
    auto crossing = [&](double fraction) {
      const double level = low + fraction * (high - low);
      for (int x = from; x < to; ++x) {
        const double a = profile[static_cast<size_t>(x)], b = profile[static_cast<size_t>(x + 1)];
        if ((a - level) * (b - level) <= 0 && a != b) return x + (level - a) / (b - a);
      }
      return static_cast<double>(edge);
    };
    total += std::abs(crossing(0.9) - crossing(0.1));
    ++edges;
  }
  return total / edges;
}

}  // namespace

int main(int argc, char** argv) {
  double duration = 900;
  uint64_t seed = 1;
  std::vector<double> snrs;
  std::vector<std::string> words;
  bool sweep = false, full = false;
  std::optional<double> sweep_duration;
  core::TCommandLine line("pellmark-apt-quality");
  const auto number = [](const std::string& text, auto& target, const std::string& refusal) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), target);
    if (ec != std::errc() || end != text.data() + text.size()) throw core::TUsageError(refusal);
  };
  line.Option({"--duration"},
              [&](const std::string& v) {
                number(v, duration, "--duration wants seconds");
                sweep_duration = duration;
              })
      .Flag({"--sweep"}, sweep)
      .Flag({"--full"}, full)
      .Option({"--seed"}, [&](const std::string& v) { number(v, seed, "--seed wants a whole number"); })
      .Plain(words);
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr,
          [&](std::ostream& out) {
            out << "Usage: pellmark-apt-quality [--duration S] [--seed N] SNR...\n"
                   "       pellmark-apt-quality --sweep [--full] [--duration S] [--seed N]\n"
                   "For each SNR in dB, a synthesised NOAA pass (default 900 s, seed 1) decoded with\n"
                   "the noise reduction off and on: the picture's correlation with the scene sent and\n"
                   "the width of its sharp edges.\n"
                   "--sweep: passes from +30 to -6 dB, at clock errors up to +-1500 ppm, carrier\n"
                   "offsets of +-50 Hz and with a 2 s dropout (default 900 s; --full crosses every\n"
                   "SNR with every other condition), decoded as dunmerrow does; per case the\n"
                   "correlation with the picture sent (whole and on fine texture), the mean grey\n"
                   "error on smooth ground, the share of 8-line blocks whose sync is off by more\n"
                   "than 2 words, the infrared field's mean temperature error and the blackbody\n"
                   "count against the true one.\n"
                   "  --help, --version\n";
          },
          std::string("pellmark-apt-quality ") + PELLMARK_VERSION,
          [&] {
            if (sweep && !words.empty()) throw core::TUsageError("--sweep takes no SNRs");
            if (full && !sweep) throw core::TUsageError("--full goes with --sweep");
            for (const std::string& word : words) {
              double snr = 0;
              number(word, snr, "'" + word + "' is not an SNR in dB");
              snrs.push_back(snr);
            }
          }))
    return *status;
  if (sweep) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("pellmark-apt-quality-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    tools::RunSweep(tools::SweepCases(full), sweep_duration.value_or(900.0), seed, scratch.string());
    std::filesystem::remove_all(scratch);
    return 0;
  }
  synth::TPicture bands{kField, 4, std::vector<float>(static_cast<size_t>(kField) * 4)};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < kField; ++x)
      bands.Grey[static_cast<size_t>(y * kField + x)] = (x / kBand) % 2 ? 0.85f : 0.15f;
  }
  std::printf("%8s %10s %10s %10s %10s\n", "SNR dB", "corr off", "corr on", "edge off", "edge on");
  for (const double snr : snrs) {
    synth::TSynthOptions o;
    o.Duration = duration;
    o.SnrDb = snr;
    o.Seed = seed;
    TDecoded scene;
    try {
      scene = Decode(synth::Synthesise(o));
    } catch (const std::exception& ex) {
      std::printf("%8.1f %s\n", snr, ex.what());
      continue;
    }
    const synth::TScene truth(seed, nullptr, kField, synth::TChannelB::InfraRed);
    synth::TSynthOptions e = o;
    e.Duration = std::min(duration, 120.0);
    e.Picture = &bands;
    const TDecoded edges = Decode(synth::Synthesise(e));
    std::printf("%8.1f %10.4f %10.4f %10.2f %10.2f\n", snr, SceneCorrelation(scene.Off, scene.Lines, truth),
                SceneCorrelation(scene.On, scene.Lines, truth), EdgeWidth(edges.Off, edges.Lines),
                EdgeWidth(edges.On, edges.Lines));
    std::fflush(stdout);
  }
  return 0;
}
