#pragma once
// One MSU-MR image packet's data field (after its time stamp), both ways:
//   byte 0     MCU number: the first of the packet's 14 blocks along the line (0, 14, ... 182)
//   bytes 1-2  scan header (quantisation and Huffman table numbers; one set exists: 0)
//   bytes 3-4  segment header: the quality factor's presence mark (0xFFF0)
//   byte 5     quality factor, 1..100
//   bytes 6-   14 blocks of 8x8 pixels, Huffman-coded as baseline JPEG, the DC predictor
//              starting at 0 in each packet
// A block's code that lies (no such code, a run past the 64th coefficient) or that the packet
// cuts short ends the packet there: the blocks decoded before it are kept, since the stream has
// no restart point after which the rest could be trusted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lrpt/Huffman.hpp"

namespace pellmark::lrpt {

inline constexpr int kBlocksPerPacket = 14;
inline constexpr int kBlocksPerLine = 196;
inline constexpr int kPixelsPerLine = kBlocksPerLine * 8;  // 1568
inline constexpr size_t kImageHeaderBytes = 6;
inline constexpr int kPacketWidth = kBlocksPerPacket * 8;  // 112 pixels

enum class TPacketFault {
  pfNone,
  pfHeaderCut,   // fewer bytes than the header
  pfBadQuality,  // quality factor 0 or above 100
  pfBadMcu,      // MCU number not the first of a packet's blocks in a line
  pfBadCode,     // a code the tables do not have, or a run past the block's end
  pfTruncated,   // the data ended inside a block
};

const char* PacketFaultText(TPacketFault fault);

// A packet's pixels: 8 rows of 112, row-major, as they sit in the line.
using TPacketPixels = std::array<uint8_t, kPacketWidth * 8>;

struct TDecodedPacket {
  int mcu = 0;
  int quality = 0;
  int blocks = 0;  // blocks decoded, from the left; the rest of `pixels` is 0
  TPacketFault fault = TPacketFault::pfNone;
  TPacketPixels pixels{};
};

// Decodes without allocating; reusable across packets.
class TBlockDecoder {
 public:
  TBlockDecoder();
  void Decode(std::span<const uint8_t> data, TDecodedPacket& packet) const;

 private:
  THuffmanDecoder dc_;
  THuffmanDecoder ac_;
};

class TBlockEncoder {
 public:
  TBlockEncoder();
  // Appends the data field of a packet of `pixels` to `out`. Throws std::invalid_argument for a
  // quality factor outside 1..100 or an MCU number that is no packet's.
  void Encode(int mcu, int quality, const TPacketPixels& pixels, std::vector<uint8_t>& out) const;

 private:
  THuffmanEncoder dc_;
  THuffmanEncoder ac_;
};

}  // namespace pellmark::lrpt
