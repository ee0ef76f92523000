// The MSU-MR block decoder and the channel assembler on arbitrary bytes. The first byte picks
// the road: even, the input is one packet's data field; odd, it is a stream of packets, each
// an APID byte (64 + value % 8), a two-byte sequence count, a length byte and that many bytes.
// Beyond the sanitizers' findings: a packet decodes to at most 14 blocks, exactly 14 when it
// has no fault, black after the last block decoded, the same twice; a stream's picture never
// grows past its line limit, and each channel lacks no more blocks than the picture holds.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "FuzzSupport.hpp"
#include "lrpt/BlockCodec.hpp"
#include "lrpt/ChannelAssembler.hpp"

namespace {

using namespace pellmark::lrpt;

void Check(bool condition) {
  if (!condition) std::abort();
}

void OnePacket(std::span<const uint8_t> data) {
  static const TBlockDecoder decoder;
  static TDecodedPacket packet;
  static TDecodedPacket again;
  decoder.Decode(data, packet);
  Check(packet.blocks >= 0 && packet.blocks <= kBlocksPerPacket);
  Check((packet.fault == TPacketFault::pfNone) == (packet.blocks == kBlocksPerPacket));
  for (int y = 0; y < 8; ++y) {
    for (int x = packet.blocks * 8; x < kPacketWidth; ++x)
      Check(packet.pixels[static_cast<size_t>(y * kPacketWidth + x)] == 0);
  }
  decoder.Decode(data, again);
  Check(again.pixels == packet.pixels && again.fault == packet.fault && again.blocks == packet.blocks);
}

void Stream(std::span<const uint8_t> data) {
  constexpr size_t kLimit = 16;
  TChannelAssembler assembler(kMeteorSequencePerLine, kLimit);
  size_t at = 0;
  while (at + 4 <= data.size()) {
    TImagePacket packet;
    packet.apid = static_cast<uint16_t>(kFirstImageApid + data[at] % 8);
    packet.sequence_count = static_cast<uint16_t>((data[at + 1] << 8 | data[at + 2]) % kSequenceModulus);
    const size_t length = std::min<size_t>(data[at + 3], data.size() - at - 4);
    packet.data = data.subspan(at + 4, length);
    packet.milliseconds = at;
    assembler.Add(packet);
    at += 4 + length;
  }
  Check(assembler.Lines() <= kLimit);
  std::vector<uint8_t> row(kPixelsPerLine);
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    Check(assembler.MissingBlocks(channel) <= assembler.Lines() * kBlocksPerLine);
    for (uint32_t y = 0; y < assembler.Height(); ++y) assembler.Row(channel, y, row.data());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    OnePacket(rest);
  } else {
    Stream(rest);
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
