// The MSU-MR image layer on a pass's worth of packets: three channels of a textured picture at
// quality factor 80 (what the satellites send by day is 70 to 90), encoded once and held in
// memory. BlockDecode is the block decoder alone; ChannelAssembly also places each packet in
// its channel. The counter lines_per_s is scans of 8 rows of all three channels a second: a
// pass sends about 0.8 of them a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "lrpt/BlockCodec.hpp"
#include "lrpt/ChannelAssembler.hpp"

namespace {

using namespace pellmark::lrpt;

constexpr int kLines = 64;
constexpr int kChannels = 3;
constexpr int kSlots = kBlocksPerLine / kBlocksPerPacket;

struct TPacket {
  uint16_t apid;
  uint16_t count;
  std::vector<uint8_t> data;
};

const std::vector<TPacket>& Pass() {
  static const std::vector<TPacket> packets = [] {
    std::vector<TPacket> made;
    const TBlockEncoder encoder;
    uint32_t count = 0;
    for (int line = 0; line < kLines; ++line) {
      for (int channel = 0; channel < kChannels; ++channel) {
        for (int slot = 0; slot < kSlots; ++slot) {
          TPacketPixels pixels;
          for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < kPacketWidth; ++x) {
              const double column = slot * kPacketWidth + x, row = line * 8 + y;
              const double v = 128 + 70 * std::sin(column / 90 + row / 60 + channel) +
                               40 * std::sin(column / 7.3) * std::cos(row / 5.1) + ((x * 37 + y * 11) % 9);
              pixels[static_cast<size_t>(y * kPacketWidth + x)] =
                  static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
          }
          TPacket packet{static_cast<uint16_t>(kFirstImageApid + channel),
                         static_cast<uint16_t>(count++ % kSequenceModulus),
                         {}};
          encoder.Encode(slot * kBlocksPerPacket, 80, pixels, packet.data);
          made.push_back(std::move(packet));
        }
      }
      ++count;  // the scan's telemetry packet
    }
    return made;
  }();
  return packets;
}

void BlockDecode(benchmark::State& state) {
  const std::vector<TPacket>& packets = Pass();
  const TBlockDecoder decoder;
  TDecodedPacket decoded;
  for (auto _ : state) {
    for (const TPacket& packet : packets) {
      decoder.Decode(packet.data, decoded);
      benchmark::DoNotOptimize(decoded.pixels.data());
    }
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BlockDecode)->Unit(benchmark::kMillisecond);

void ChannelAssembly(benchmark::State& state) {
  const std::vector<TPacket>& packets = Pass();
  for (auto _ : state) {
    TChannelAssembler assembler;
    for (const TPacket& packet : packets)
      assembler.Add({packet.apid, packet.count, std::nullopt, packet.data});
    benchmark::DoNotOptimize(assembler.Lines());
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ChannelAssembly)->Unit(benchmark::kMillisecond);

}  // namespace
