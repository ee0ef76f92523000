// What hostile input costs where it used to stall: the analyser's chunk search over a zero
// filled (sparse) file and over a preallocated RIFF WAVE of zeros, per 256 MiB; and the
// decoder's split of the one-string form when every blank is a candidate cut, by length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "decoder/ParameterString.hpp"
#include "dsp/WaveCommon.hpp"
#include "support/BenchFolder.hpp"

namespace {

void WaveInfoOfZeros(benchmark::State& state, const std::string& head) {
  const pellmark::bench::TBenchFolder folder("hostile-bench");
  const std::string path = (folder.Path() / "zeros.wav").string();
  const int64_t bytes = state.range(0) << 20;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(head.data(), 1, head.size(), f);
    std::fclose(f);
  }
  if (::truncate(path.c_str(), bytes) != 0) throw std::runtime_error("cannot size " + path);
  for (auto _ : state) {
    int32_t rate = 0, count = 0;
    benchmark::DoNotOptimize(pellmark::dsp::GetWaveFileInfo(path, rate, count));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_WaveInfoSparseZeros(benchmark::State& state) { WaveInfoOfZeros(state, ""); }
void BM_WaveInfoPreallocatedRiff(benchmark::State& state) {
  WaveInfoOfZeros(state, std::string("RIFF\xff\xff\xff\xffWAVE", 12));
}
BENCHMARK(BM_WaveInfoSparseZeros)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveInfoPreallocatedRiff)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_SplitParameterStringManyCuts(benchmark::State& state) {
  std::string names;
  while (names.size() < static_cast<size_t>(state.range(0))) names += "/a a.png ";
  const std::string text = "/r/a a.wav " + names + "/d/a a.png S";
  for (auto _ : state) benchmark::DoNotOptimize(pellmark::decoder::SplitParameterString(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SplitParameterStringManyCuts)->Arg(1 << 10)->Arg(4 << 10)->Arg(11 << 10)->Complexity();

}  // namespace
