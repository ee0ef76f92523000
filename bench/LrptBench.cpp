// The LRPT link layer on soft bits as a demodulator gives them: 40 units (about 9 s of a
// 72 ksymbol/s downlink) at 4 dB Es/N0, through sync, Viterbi, derandomisation and
// Reed-Solomon. The counter symbols_per_s is QPSK symbols (two soft bits each) a second; the
// downlink needs 72000 of them, so the ratio is the margin over real time on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/FrameDecoder.hpp"
#include "lrpt/PacketFramer.hpp"
#include "lrpt/ViterbiDecoder.hpp"

namespace {

using namespace pellmark::lrpt;

std::vector<int8_t> SoftStream(size_t units, double esn0_db) {
  std::mt19937 rng(1);
  std::vector<TVcduBytes> frames;
  TPacketFramer framer(0x9E, 5, [&](const TVcduBytes& u) { frames.push_back(u); });
  while (frames.size() < units) {
    TSourcePacket p;
    p.apid = 64;
    p.time = TPacketTime{};
    p.data.resize(1000);
    for (auto& b : p.data) b = static_cast<uint8_t>(rng());
    framer.PushPacket(p);
  }
  TConvolutionalEncoder encoder;
  std::vector<uint8_t> coded;
  for (const auto& f : frames) encoder.Encode(EncodeCadu(f), coded);
  const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
  encoder.Encode(marker, coded);
  const double amplitude = 40.0;
  std::normal_distribution<double> noise(0.0, amplitude / std::sqrt(std::pow(10.0, esn0_db / 10.0)));
  std::vector<int8_t> soft(coded.size());
  for (size_t i = 0; i < coded.size(); ++i)
    soft[i] = static_cast<int8_t>(
        std::clamp(std::nearbyint((coded[i] ? amplitude : -amplitude) + noise(rng)), -127.0, 127.0));
  return soft;
}

void BM_LrptFrameDecoder(benchmark::State& state) {
  const std::vector<int8_t> soft = SoftStream(40, 4.0);
  size_t units = 0;
  for (auto _ : state) {
    TFrameDecoder decoder([&](const TDecodedUnit& u) { units += u.rs_ok ? 1 : 0; });
    decoder.Push(soft);
    decoder.Finish();
    benchmark::DoNotOptimize(units);
  }
  state.counters["symbols_per_s"] =
      benchmark::Counter(static_cast<double>(soft.size() / 2) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["good_units"] = static_cast<double>(units) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LrptFrameDecoder)->Unit(benchmark::kMillisecond);

// The Viterbi decoder alone, one unit's 8160 bits a call.
void BM_LrptViterbi(benchmark::State& state) {
  const std::vector<int8_t> soft = SoftStream(2, 4.0);
  TViterbiDecoder viterbi(8160);
  std::vector<uint8_t> out(1020);
  const std::span<const int8_t> unit(soft.data() + 64, 2 * (8160 + 6));
  for (auto _ : state) {
    viterbi.Decode(unit, 8160, 0x1D, 0x06, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["symbols_per_s"] =
      benchmark::Counter(8166.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LrptViterbi)->Unit(benchmark::kMicrosecond);

}  // namespace
