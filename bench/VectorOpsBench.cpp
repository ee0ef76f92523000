// Speed of the vector primitives on the analyser's sizes: the FIR low pass on 8192-sample blocks
// and the double-speed check's autocorrelation (1.5 s at 11025 Hz, lags up to about 1.17 s).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/VectorOps.hpp"

namespace {

using namespace pellmark::dsp;

std::vector<float> Noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

// Reports time per sample next to the usual time per block.
void PerSample(benchmark::State& state, size_t samples_per_iteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples_per_iteration));
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(samples_per_iteration),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Fir(benchmark::State& state) {
  const size_t tap_count = static_cast<size_t>(state.range(0));
  const size_t block = static_cast<size_t>(state.range(1));
  std::vector<float> taps = Noise(tap_count, 1);
  WinHamming(taps.data(), tap_count);
  FirState fir;
  fir.Init(taps.data(), tap_count);
  const std::vector<float> input = Noise(block, 2);
  std::vector<float> output(block);
  for (auto _ : state) {
    fir.Filter(input.data(), output.data(), block);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, block);
}
BENCHMARK(BM_Fir)->ArgNames({"taps", "block"})->Args({31, 8192})->Args({59, 8192})->Args({127, 8192});

void BM_AutoCorrTransform(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const size_t lags = static_cast<size_t>(state.range(1));
  const std::vector<float> x = Noise(n, 3);
  std::vector<float> r(lags);
  AutoCorrelator correlator;
  correlator.Compute(x.data(), n, r.data(), lags);  // plan outside the timing
  for (auto _ : state) {
    correlator.Compute(x.data(), n, r.data(), lags);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AutoCorrTransform)
    ->ArgNames({"n", "lags"})
    ->Args({16536, 12861})
    ->Args({2048, 1024})
    ->Unit(benchmark::kMicrosecond);

// First use of a size: planning and buffer allocation included, as when one recording is
// analysed by a fresh stage.
void BM_AutoCorrTransformFirstCall(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const size_t lags = static_cast<size_t>(state.range(1));
  const std::vector<float> x = Noise(n, 3);
  std::vector<float> r(lags);
  for (auto _ : state) {
    AutoCorrelator correlator;
    correlator.Compute(x.data(), n, r.data(), lags);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_AutoCorrTransformFirstCall)
    ->ArgNames({"n", "lags"})
    ->Args({16536, 12861})
    ->Unit(benchmark::kMicrosecond);

void BM_AutoCorrDirect(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const size_t lags = static_cast<size_t>(state.range(1));
  const std::vector<float> x = Noise(n, 3);
  std::vector<float> r(lags);
  for (auto _ : state) {
    AutoCorrDirect(x.data(), n, r.data(), lags);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AutoCorrDirect)
    ->ArgNames({"n", "lags"})
    ->Args({2048, 1024})
    ->Args({16536, 12861})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
