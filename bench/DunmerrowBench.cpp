// The decoder on a 15-minute NOAA pass (11025 Hz, 16-bit mono, 30 dB, the clock 100 ppm
// fast), whole and stage by stage: the envelope at 4160 words a second (reading the file
// included), the line search, the full decode to a PNG (with the noise reduction, and
// without), and the decode with every product. The counter x_realtime is the
// pass's length over the time taken. The recording is written once, to a temporary file.
// The line search and the picture's reading run on the envelope in memory and through the
// spill file a decode keeps it in (EnvelopeStore.hpp), whose windows are all a decode holds of
// it: the counter held_MB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/AptSync.hpp"
#include "decoder/Decoder.hpp"
#include "decoder/EnvelopeResampler.hpp"
#include "decoder/EnvelopeStore.hpp"
#include "decoder/LinePicture.hpp"
#include "decoder/ProductList.hpp"
#include "decoder/WavReader.hpp"
#include "synth/Synth.hpp"

namespace {

using namespace pellmark::decoder;

constexpr double kPassSeconds = 900;

class Pass {
 public:
  Pass() {
    char name[] = "/tmp/dunmerrow-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a temporary recording");
    close(fd);
    path_ = name;
    pellmark::synth::TSynthOptions options;
    options.Duration = kPassSeconds;
    options.ClockPpm = 100;
    pellmark::synth::WriteWave(path_, pellmark::synth::Synthesise(options));
  }
  ~Pass() {
    std::remove(path_.c_str());
    std::remove((path_ + ".png").c_str());
    for (const pellmark::decoder::TProductName& p : pellmark::decoder::kProductNames) {
      std::remove((path_ + std::string(p.Suffix)).c_str());
    }
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const Pass& ThePass() {
  static const Pass pass;
  return pass;
}

std::vector<float> Envelope(const std::string& path) {
  TWavReader wav(path);
  TEnvelopeResampler resampler(wav.Info().SampleRate, 4160, 2400, 2000);
  std::vector<float> envelope;
  envelope.reserve(static_cast<size_t>(wav.Info().Frames * 4160 / wav.Info().SampleRate) + 64);
  std::vector<float> block(65536);
  while (const size_t n = wav.Read(block.data(), block.size())) resampler.Push(block.data(), n, envelope);
  resampler.Finish(envelope);
  return envelope;
}

void Realtime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kPassSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DunmerrowEnvelope(benchmark::State& state) {
  const std::string& path = ThePass().Path();
  for (auto _ : state) benchmark::DoNotOptimize(Envelope(path).size());
  Realtime(state);
}

void BM_DunmerrowLineSearch(benchmark::State& state) {
  const std::vector<float> envelope = Envelope(ThePass().Path());
  for (auto _ : state) benchmark::DoNotOptimize(FindAptLines(envelope, "bench").Starts.size());
  Realtime(state);
}

void BM_DunmerrowLineSearchSpilled(benchmark::State& state) {
  const std::vector<float> envelope = Envelope(ThePass().Path());
  TEnvelopeSpill spill(ThePass().Path());
  spill.Append(envelope.data(), envelope.size());
  spill.Seal();
  for (auto _ : state) benchmark::DoNotOptimize(FindAptLines(spill, "bench").Starts.size());
  Realtime(state);
}

// Every line of the picture read once, as the main image's pass does.
void PictureReading(benchmark::State& state, bool spilled) {
  const std::vector<float> envelope = Envelope(ThePass().Path());
  const TLineTrack track = FindAptLines(envelope, "bench");
  TEnvelopeSpill spill(ThePass().Path());
  spill.Append(envelope.data(), envelope.size());
  spill.Seal();
  const TLinePicture picture =
      spilled ? TLinePicture(spill, track, 2080) : TLinePicture(envelope, track, 2080);
  std::vector<float> line(2080);
  for (auto _ : state) {
    for (size_t y = 0; y < picture.Lines(); ++y) picture.Columns(y, 0, 2080, line.data());
    benchmark::DoNotOptimize(line.data());
  }
  Realtime(state);
}
void BM_DunmerrowPictureInMemory(benchmark::State& state) { PictureReading(state, false); }
void BM_DunmerrowPictureSpilled(benchmark::State& state) { PictureReading(state, true); }

void BM_DunmerrowDecodeToPng(benchmark::State& state) {
  const TJob job{ThePass().Path(), ThePass().Path() + ".png", {}};
  std::vector<std::string> warnings;
  size_t held = 0;
  for (auto _ : state) held = Decode(job, TDecodeSettings{}, warnings).EnvelopeHeld;
  Realtime(state);
  state.counters["held_MB"] = static_cast<double>(held * sizeof(float)) / 1e6;
}

// The main image as before the noise reduction, and every product on top of the main image.
void BM_DunmerrowDecodeWithoutNoiseReduction(benchmark::State& state) {
  const TJob job{ThePass().Path(), ThePass().Path() + ".png", {}};
  TDecodeSettings settings;
  settings.NoiseReduction = false;
  std::vector<std::string> warnings;
  for (auto _ : state) benchmark::DoNotOptimize(Decode(job, settings, warnings).Lines);
  Realtime(state);
}

void BM_DunmerrowAllProducts(benchmark::State& state) {
  const TJob job{ThePass().Path(), ThePass().Path() + ".png", {}};
  TDecodeSettings settings;
  settings.Products = kAllProducts;
  settings.Model = "NOAA19";
  std::vector<std::string> warnings;
  for (auto _ : state) benchmark::DoNotOptimize(Decode(job, settings, warnings).Products.size());
  Realtime(state);
}

BENCHMARK(BM_DunmerrowDecodeWithoutNoiseReduction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowAllProducts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowEnvelope)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowLineSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowLineSearchSpilled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowPictureInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowPictureSpilled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DunmerrowDecodeToPng)->Unit(benchmark::kMillisecond);

}  // namespace
