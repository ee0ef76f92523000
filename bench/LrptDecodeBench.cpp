// The whole LRPT receiving road on one core: a paced pass (scans at the instrument's rate, fill
// between) of 150 kHz I/Q decoded to channel pictures. Seconds of recording a second of
// decoding, so a 10-minute pass's time is 600 s over the "x_real_time" counter; the goal is a
// tenth of the pass's length at most (x_real_time of 10 or more).
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "lrpt/LrptDecoder.hpp"
#include "lrpt/LrptTransmitter.hpp"

namespace {

using namespace pellmark::lrpt;

constexpr int kScans = 16;  // some 20 s

std::vector<std::complex<float>> Pass(TLrptMode mode) {
  TTransmitterConfig config;
  config.mode = mode;
  config.esn0_db = 6.0;
  config.frequency_offset_hz = 2000.0;
  config.doppler_rate_hz_per_s = -40.0;
  config.lead_in_units = 8;
  config.paced = true;
  std::vector<std::complex<float>> samples;
  TLrptTransmitter transmitter(config, [&](std::span<const std::complex<float>> s) {
    samples.insert(samples.end(), s.begin(), s.end());
  });
  std::vector<uint8_t> rows(static_cast<size_t>(kRowsPerLine) * kPixelsPerLine);
  for (int scan = 0; scan < kScans; ++scan) {
    for (size_t i = 0; i < rows.size(); ++i)
      rows[i] = static_cast<uint8_t>(60 + (i % kPixelsPerLine) / 12 + scan * 5);
    const TScanChannel channels[] = {{1, rows}, {2, rows}, {3, rows}};
    transmitter.Scan(channels);
  }
  transmitter.Finish();
  return samples;
}

void BM_LrptDecodePass(benchmark::State& state) {
  const auto mode = static_cast<TLrptMode>(state.range(0));
  const std::vector<std::complex<float>> samples = Pass(mode);
  constexpr size_t kBlock = 32768;  // as the file reader hands them on
  size_t lines = 0;
  for (auto _ : state) {
    TLrptConfig config;
    config.mode = mode;
    TLrptDecoder decoder(config);
    for (size_t at = 0; at < samples.size(); at += kBlock)
      decoder.Push(std::span(samples).subspan(at, std::min(kBlock, samples.size() - at)));
    decoder.Finish();
    lines = decoder.Channels().Lines();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(samples.size()) / 150000.0,
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_LrptDecodePass)
    ->Arg(static_cast<int>(TLrptMode::lmOqpsk72))
    ->Arg(static_cast<int>(TLrptMode::lmQpsk72))
    ->Unit(benchmark::kMillisecond);

}  // namespace
