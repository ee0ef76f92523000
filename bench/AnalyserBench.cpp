// AnalyseFile per call on synthesised recordings (60 s, 30 dB, 11025 Hz, 16-bit mono) of three
// classes that take different paths: Meteor ends after the first run (13 blocks read), NOAA
// goes through the double-speed check to its own run (13 + 3 + 3), Okean through the check to
// the longer Okean run (13 + 3 + 5). The counter x_realtime is the audio read per call over
// the time it took. The recordings are written once, to temporary files, when first needed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "analysis/SignalAnalysis.hpp"
#include "synth/Synth.hpp"

namespace {

using pellmark::analysis::TSatelliteClass;
using pellmark::synth::TSynthClass;

constexpr double kBlockSeconds = 8192.0 / 11025;

class Recording {
 public:
  explicit Recording(TSynthClass c) {
    char name[] = "/tmp/pellmark-analyser-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a temporary recording");
    close(fd);
    path_ = name;
    pellmark::synth::TSynthOptions options;
    options.Class = c;
    pellmark::synth::WriteWave(path_, pellmark::synth::Synthesise(options));
  }
  ~Recording() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const Recording& RecordingOf(TSynthClass c) {
  static const Recording meteor(TSynthClass::Meteor);
  static const Recording noaa(TSynthClass::NOAA);
  static const Recording okean(TSynthClass::Okean);
  switch (c) {
    case TSynthClass::Meteor:
      return meteor;
    case TSynthClass::NOAA:
      return noaa;
    default:
      return okean;
  }
}

// Blocks of 8192 samples one call reads on the way to its result.
int BlocksRead(TSatelliteClass result) {
  switch (result) {
    case pellmark::analysis::scMeteor:
    case pellmark::analysis::scResurs:
      return 13;
    case pellmark::analysis::scOkean:
      return 13 + 3 + 5;
    case pellmark::analysis::scNOAA:
    case pellmark::analysis::scUnknown:
      return 13 + 3 + 3;
    case pellmark::analysis::scOkeanO:
      return 13 + 3 + 5 + 3;
    default:  // Meteosat, Sich, WEFAX: through the Okean-O run to the Meteosat run
      return 13 + 3 + 5 + 3 + 3;
  }
}

void BM_AnalyseFile(benchmark::State& state, TSynthClass c, TSatelliteClass expected) {
  const std::string& path = RecordingOf(c).Path();
  pellmark::dsp::TSignalAverage avg;
  TSatelliteClass result = pellmark::analysis::scUnknown;
  for (auto _ : state) {
    int32_t tone = 0;
    float elapsed = 0;
    result = pellmark::analysis::AnalyseFile(path, false, 0.5f, tone, &avg, elapsed, nullptr);
    benchmark::DoNotOptimize(result);
  }
  if (result != expected) {
    state.SkipWithError("the recording was not recognised as its class");
    return;
  }
  const double audio_seconds = BlocksRead(result) * kBlockSeconds;
  state.counters["audio_s"] = audio_seconds;
  state.counters["x_realtime"] = benchmark::Counter(audio_seconds * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_AnalyseFile, NOAA, TSynthClass::NOAA, pellmark::analysis::scNOAA)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyseFile, Meteor, TSynthClass::Meteor, pellmark::analysis::scMeteor)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyseFile, Okean, TSynthClass::Okean, pellmark::analysis::scOkean)
    ->Unit(benchmark::kMillisecond);

}  // namespace
