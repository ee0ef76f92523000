#pragma once
// The fixed tables of the MSU-MR block compression: it is baseline JPEG for one grey component
// with the example tables of the JPEG standard (luminance quantisation, luminance DC and AC
// Huffman codes), so these are those tables, and the quality factor scales the quantisation the
// way the common JPEG quality scale does.
#include <array>
#include <cstdint>

namespace pellmark::lrpt {

// Natural (row-major) index of each coefficient in zig-zag order.
extern const std::array<uint8_t, 64> kZigzag;

// The luminance quantisation table at quality 50, natural order.
extern const std::array<uint8_t, 64> kBaseQuantisation;

// A Huffman table as JPEG's DHT segment gives it: how many codes of each length 1..16, then
// the symbols in order of their codes.
struct THuffmanSpec {
  std::array<uint8_t, 16> counts;
  const uint8_t* symbols;
  int symbol_count;
};

extern const THuffmanSpec kDcLuminance;
extern const THuffmanSpec kAcLuminance;

inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 100;

// The quantisation table (natural order) for a packet's quality factor; false for a factor
// outside 1..100, which no table exists for.
bool QuantisationTable(int quality, std::array<uint16_t, 64>& table);

}  // namespace pellmark::lrpt
