#include "lrpt/BlockCodec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "lrpt/Dct.hpp"
#include "lrpt/MsuMrTables.hpp"

namespace pellmark::lrpt {

namespace {

constexpr uint8_t kEndOfBlock = 0x00;
constexpr uint8_t kZeroRun = 0xF0;  // sixteen zeros

bool IsPacketMcu(int mcu) { return mcu % kBlocksPerPacket == 0 && mcu + kBlocksPerPacket <= kBlocksPerLine; }

// JPEG's signed value of `size` bits: a leading 0 marks a negative one.
int Extend(uint32_t bits, int size) {
  if (size == 0) return 0;
  const int value = static_cast<int>(bits);
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

int Category(int value) {
  int magnitude = std::abs(value);
  int size = 0;
  while (magnitude != 0) {
    magnitude >>= 1;
    ++size;
  }
  return size;
}

// The bits that follow a category code for `value`.
uint32_t Magnitude(int value, int size) {
  return static_cast<uint32_t>(value < 0 ? value + (1 << size) - 1 : value) & ((1u << size) - 1);
}

// No code matches: within the packet's bits a lie; reaching into the padding, the packet ends
// inside the block (the padding's 1 bits match no code of sixteen).
TPacketFault Unreadable(const TBitReader& bits) {
  return bits.Remaining() < 16 ? TPacketFault::pfTruncated : TPacketFault::pfBadCode;
}

}  // namespace

const char* PacketFaultText(TPacketFault fault) {
  switch (fault) {
    case TPacketFault::pfNone:
      return "none";
    case TPacketFault::pfHeaderCut:
      return "packet shorter than its header";
    case TPacketFault::pfBadQuality:
      return "quality factor outside 1..100";
    case TPacketFault::pfBadMcu:
      return "MCU number outside the line";
    case TPacketFault::pfBadCode:
      return "a Huffman code the tables do not have";
    case TPacketFault::pfTruncated:
      return "packet ends inside a block";
  }
  return "unknown";
}

TBlockDecoder::TBlockDecoder() : dc_(kDcLuminance), ac_(kAcLuminance) {}

void TBlockDecoder::Decode(std::span<const uint8_t> data, TDecodedPacket& packet) const {
  packet.blocks = 0;
  packet.fault = TPacketFault::pfNone;
  packet.pixels.fill(0);
  if (data.size() < kImageHeaderBytes) {
    packet.mcu = packet.quality = 0;
    packet.fault = TPacketFault::pfHeaderCut;
    return;
  }
  packet.mcu = data[0];
  packet.quality = data[5];
  std::array<uint16_t, 64> steps;
  if (!QuantisationTable(packet.quality, steps)) {
    packet.fault = TPacketFault::pfBadQuality;
    return;
  }
  if (!IsPacketMcu(packet.mcu)) {
    packet.fault = TPacketFault::pfBadMcu;
    return;
  }
  TBitReader bits(data.subspan(kImageHeaderBytes));
  int dc = 0;
  TBlock coefficients;
  TBlock samples;
  for (int block = 0; block < kBlocksPerPacket; ++block) {
    coefficients.fill(0);
    const int dc_size = dc_.Decode(bits);
    if (dc_size < 0) {
      packet.fault = Unreadable(bits);
      break;
    }
    dc += Extend(bits.Read(dc_size), dc_size);
    coefficients[0] = static_cast<float>(dc * steps[0]);
    TPacketFault fault = TPacketFault::pfNone;
    for (int k = 1; k < 64;) {
      const int symbol = ac_.Decode(bits);
      if (symbol < 0) {
        fault = Unreadable(bits);
        break;
      }
      if (symbol == kEndOfBlock) break;
      const int run = symbol >> 4;
      const int size = symbol & 0x0F;
      k += run;
      if (k > 63 || (size == 0 && symbol != kZeroRun)) {
        fault = TPacketFault::pfBadCode;
        break;
      }
      if (size == 0) {
        ++k;  // sixteen zeros: the run of fifteen and the zero itself
        continue;
      }
      const int natural = kZigzag[static_cast<size_t>(k)];
      coefficients[static_cast<size_t>(natural)] =
          static_cast<float>(Extend(bits.Read(size), size) * steps[static_cast<size_t>(natural)]);
      ++k;
    }
    // A lie read from the padding is the packet's end, not a lie.
    if (bits.Overrun()) fault = TPacketFault::pfTruncated;
    if (fault != TPacketFault::pfNone) {
      packet.fault = fault;
      break;
    }
    InverseDct(coefficients, samples);
    for (int y = 0; y < 8; ++y) {
      uint8_t* row = &packet.pixels[static_cast<size_t>(y * kPacketWidth + block * 8)];
      for (int x = 0; x < 8; ++x) {
        const float value = std::nearbyint(samples[static_cast<size_t>(y * 8 + x)] + 128.0f);
        row[x] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
      }
    }
    ++packet.blocks;
  }
}

TBlockEncoder::TBlockEncoder() : dc_(kDcLuminance), ac_(kAcLuminance) {}

void TBlockEncoder::Encode(int mcu, int quality, const TPacketPixels& pixels,
                           std::vector<uint8_t>& out) const {
  std::array<uint16_t, 64> steps;
  if (!QuantisationTable(quality, steps)) {
    throw std::invalid_argument("quality factor " + std::to_string(quality) + " is outside 1..100");
  }
  if (mcu < 0 || !IsPacketMcu(mcu)) {
    throw std::invalid_argument("MCU number " + std::to_string(mcu) +
                                " is not the first of a packet's blocks");
  }
  out.insert(out.end(), {static_cast<uint8_t>(mcu), 0x00, 0x00, 0xFF, 0xF0, static_cast<uint8_t>(quality)});
  TBitWriter bits(out);
  int previous_dc = 0;
  TBlock samples;
  TBlock coefficients;
  for (int block = 0; block < kBlocksPerPacket; ++block) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        samples[static_cast<size_t>(y * 8 + x)] =
            static_cast<float>(pixels[static_cast<size_t>(y * kPacketWidth + block * 8 + x)]) - 128.0f;
      }
    }
    ForwardDct(samples, coefficients);
    std::array<int, 64> quantised;  // zig-zag order
    for (int k = 0; k < 64; ++k) {
      const size_t natural = kZigzag[static_cast<size_t>(k)];
      const float value = std::nearbyint(coefficients[natural] / static_cast<float>(steps[natural]));
      // Baseline's largest categories: 11 bits for DC differences, 10 for AC values.
      quantised[static_cast<size_t>(k)] = static_cast<int>(std::clamp(value, -1023.0f, 1023.0f));
    }
    const int difference = quantised[0] - previous_dc;
    previous_dc = quantised[0];
    const int dc_size = Category(difference);
    dc_.Encode(bits, static_cast<uint8_t>(dc_size));
    bits.Write(Magnitude(difference, dc_size), dc_size);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
      const int value = quantised[static_cast<size_t>(k)];
      if (value == 0) {
        ++run;
        continue;
      }
      for (; run >= 16; run -= 16) ac_.Encode(bits, kZeroRun);
      const int size = Category(value);
      ac_.Encode(bits, static_cast<uint8_t>((run << 4) | size));
      bits.Write(Magnitude(value, size), size);
      run = 0;
    }
    if (run > 0) ac_.Encode(bits, kEndOfBlock);
  }
  bits.Flush();
}

}  // namespace pellmark::lrpt
