// Cost per sample of the filter and detector stages on the analyser's block length (8192 pairs
// at 11025 Hz). Each iteration restores the input block first, since the stages work in place
// and a block filtered again and again would drift into denormals or overflow; BM_BlockCopy
// gives that copy's share.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "dsp/SignalDetectors.hpp"
#include "dsp/SignalFilters.hpp"

namespace pellmark::dsp {
namespace {

constexpr int32_t kBlock = 8192;
constexpr int32_t kRate = 11025;

std::vector<TSamplePair> Recording() {
  std::mt19937 gen(42);
  std::normal_distribution<float> noise(0.0f, 2000.0f);
  std::vector<TSamplePair> block(kBlock);
  for (int32_t i = 0; i < kBlock; ++i) {
    const double am = 1 + 0.5 * std::sin(2 * 3.141592653589793 * 2 * i / kRate);
    block[i] = {
        static_cast<float>(8000 * am * std::sin(2 * 3.141592653589793 * 2400.0 * i / kRate)) + noise(gen),
        0.0f};
  }
  return block;
}

void Run(benchmark::State& state, TSignalProcessor& stage) {
  const std::vector<TSamplePair> input = Recording();
  std::vector<TSamplePair> block = input;
  stage.ProcessBlock(block.data(), kBlock);  // buffers sized outside the timed loop
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), block.begin());
    stage.ProcessBlock(block.data(), kBlock);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BlockCopy(benchmark::State& state) {
  TSignalProcessor nothing;
  Run(state, nothing);
}
BENCHMARK(BM_BlockCopy);

void BM_FirLowPass(benchmark::State& state) {
  TSignalFIRFilter fir;
  fir.SetSampleRate(kRate);
  fir.SetWindowFunction(wfBartlett);
  fir.SetTaps(static_cast<int32_t>(state.range(0)));
  fir.SetPassFreq(1100);
  Run(state, fir);
}
BENCHMARK(BM_FirLowPass)->Arg(31)->Arg(59)->Arg(127);

void BM_FirQuad(benchmark::State& state) {
  TSignalFIRQuadFilter quad;
  quad.SetSampleRate(kRate);
  quad.SetPassFreq(1300);
  Run(state, quad);
}
BENCHMARK(BM_FirQuad);

void BM_Iir20pole(benchmark::State& state) {
  TSignalIIRFilter20pole iir;
  Run(state, iir);
}
BENCHMARK(BM_Iir20pole);

void BM_SyncDemodEnvelope(benchmark::State& state) {
  TSignalSyncDemod demod;
  demod.SetSampleRate(kRate);
  Run(state, demod);
}
BENCHMARK(BM_SyncDemodEnvelope);

void BM_SyncDemodSmoothedEnvelope(benchmark::State& state) {
  TSignalSyncDemod demod;
  demod.SetSampleRate(kRate);
  demod.SetBoxcarIntegration(true);
  Run(state, demod);
}
BENCHMARK(BM_SyncDemodSmoothedEnvelope);

void BM_SyncDemodSynchronous(benchmark::State& state) {
  TSignalSyncDemod demod;
  demod.SetSampleRate(kRate);
  demod.SetIsSynchronous(true);
  Run(state, demod);
}
BENCHMARK(BM_SyncDemodSynchronous);

void BM_TwoChannelResonator(benchmark::State& state) {
  TSignal2ChResonator res;
  res.SetSampleRate(kRate);
  Run(state, res);
}
BENCHMARK(BM_TwoChannelResonator);

void BM_HilbertDownshift(benchmark::State& state) {
  TSignalHilbertDownshift shift;
  shift.SetBandwidth(1300);
  shift.SetSampleRate(kRate);
  Run(state, shift);
}
BENCHMARK(BM_HilbertDownshift);

void BM_HilbertAMDetector(benchmark::State& state) {
  TSignalHilbertAMDetector detector;
  detector.SetBandwidth(1300);
  detector.SetSampleRate(kRate);
  Run(state, detector);
}
BENCHMARK(BM_HilbertAMDetector);

}  // namespace
}  // namespace pellmark::dsp
