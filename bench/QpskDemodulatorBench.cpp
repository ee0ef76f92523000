// Complex samples per second through the LRPT demodulator and the modulator, at the rates SDR
// tools record Meteor passes with. A 10-minute pass at 150 kHz is about 90 M samples.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lrpt/QpskDemodulator.hpp"
#include "lrpt/QpskModulator.hpp"

namespace {

using pellmark::lrpt::TDemodulatorConfig;
using pellmark::lrpt::TModulatorConfig;
using pellmark::lrpt::TQpskDemodulator;
using pellmark::lrpt::TQpskModulator;

std::vector<uint8_t> Bits(size_t count) {
  std::mt19937 random(1);
  std::vector<uint8_t> bits(count);
  for (auto& b : bits) b = static_cast<uint8_t>(random() & 1u);
  return bits;
}

void BM_QpskDemodulator(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const bool oqpsk = state.range(1) != 0;
  TModulatorConfig modulation;
  modulation.sample_rate = rate;
  modulation.offset_qpsk = oqpsk;
  modulation.esn0_db = 6.0;
  modulation.frequency_offset_hz = 3000.0;
  TQpskModulator modulator(modulation);
  std::vector<std::complex<float>> iq;
  modulator.Process(Bits(2 * 200000), iq);
  TDemodulatorConfig config;
  config.sample_rate = rate;
  config.offset_qpsk = oqpsk;
  TQpskDemodulator demodulator(config);
  std::vector<int8_t> soft;
  constexpr size_t kBlock = 8192;  // as a file reader hands it on
  size_t at = 0;
  for (auto _ : state) {
    soft.clear();
    demodulator.Process(std::span(iq).subspan(at, kBlock), soft);
    benchmark::DoNotOptimize(soft.data());
    at = (at + kBlock) % (iq.size() - kBlock);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_QpskDemodulator)->Args({150000, 0})->Args({150000, 1})->Args({300000, 0});

void BM_QpskModulator(benchmark::State& state) {
  TModulatorConfig config;
  config.esn0_db = 6.0;
  config.frequency_offset_hz = 3000.0;
  config.doppler_rate_hz_per_s = 30.0;
  TQpskModulator modulator(config);
  const auto bits = Bits(2 * 4096);
  std::vector<std::complex<float>> iq;
  size_t samples = 0;
  for (auto _ : state) {
    iq.clear();
    modulator.Process(bits, iq);
    samples += iq.size();
    benchmark::DoNotOptimize(iq.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
}
BENCHMARK(BM_QpskModulator);

}  // namespace
