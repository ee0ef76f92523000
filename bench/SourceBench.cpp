// Playing a recording through the head of a chain into an average: 10 minutes of 16-bit
// mono at 11025 Hz, the analyser's settings (gain control off, mono to both halves), folded
// at half a second. The recording is written once, to a temporary file, when first needed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/SignalProcessing.hpp"

namespace {

using namespace pellmark::dsp;

constexpr int32_t kRate = 11025;
constexpr int32_t kFrames = kRate * 600;

void PutLe(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A 2400 Hz carrier whose amplitude follows a 2 Hz line rhythm, as a weather picture's audio.
class Recording {
 public:
  Recording() {
    char name[] = "/tmp/pellmark-source-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a temporary recording");
    path_ = name;
    std::string bytes = "RIFF";
    PutLe(bytes, 36 + 2 * kFrames, 4);
    bytes += "WAVEfmt ";
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2);
    PutLe(bytes, 1, 2);
    PutLe(bytes, kRate, 4);
    PutLe(bytes, 2 * kRate, 4);
    PutLe(bytes, 2, 2);
    PutLe(bytes, 16, 2);
    bytes += "data";
    PutLe(bytes, 2 * kFrames, 4);
    for (int32_t i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double envelope = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * 2 * t);
      const double sample = 20000 * envelope * std::sin(2 * std::numbers::pi * 2400 * t);
      PutLe(bytes, static_cast<uint16_t>(static_cast<int16_t>(sample)), 2);
    }
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) throw std::runtime_error("cannot write " + path_);
  }
  ~Recording() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& RecordingPath() {
  static const Recording recording;
  return recording.Path();
}

void BM_PlayTenMinutesIntoAverage(benchmark::State& state) {
  const std::string& path = RecordingPath();
  TSignalSource source;
  source.SetAGC(state.range(0) != 0);
  source.SetChannelSelect(TChannelSelect::chMonoToBoth);
  TSignalAverage average;
  average.SetLength(kRate / 2);
  source.SetDataSink(&average);
  for (auto _ : state) {
    source.PlayFile(path, 0, 0);
    benchmark::DoNotOptimize(average.MeanRe()[0]);
  }
  const int64_t delivered = kFrames / source.BufferSamples() * source.BufferSamples();
  state.SetItemsProcessed(state.iterations() * delivered);
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlayTenMinutesIntoAverage)->ArgName("agc")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
