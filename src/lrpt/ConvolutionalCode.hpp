#pragma once
// The downlink's convolutional code: constraint length 7, rate 1/2, generators 171 and 133
// (octal) as CCSDS defines them, sent G1 (171) first, then G2 (133), neither inverted. The
// encoder runs continuously over the whole stream (no tail, no reset between units), so a
// decoder knows the encoder's state only where it knows the data: at the sync markers.
//
// State convention (shared with libfec's decoder): the last six input bits, the newest in the
// least significant bit. Coded bits are 0 or 1; a soft bit is an int8 from -127 (surely 0)
// to +127 (surely 1), 0 meaning nothing known.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellmark::lrpt {

// Generator taps over the seven-bit register (newest bit in bit 0).
inline constexpr unsigned kPolyG1 = 0x4F;  // 171 octal
inline constexpr unsigned kPolyG2 = 0x6D;  // 133 octal
inline constexpr unsigned kStateMask = 0x3F;
// Input bits it takes to drive the encoder into a known state.
inline constexpr int kMemoryBits = 6;

class TConvolutionalEncoder {
 public:
  // Two coded bits (0/1) per input bit, input bytes most significant bit first, appended to `out`.
  void Encode(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);
  unsigned State() const { return state_; }
  void Reset(unsigned state = 0) { state_ = state & kStateMask; }

 private:
  unsigned state_ = 0;
};

// The coded bits of the low `bits` bits of `value` (most significant first) when the encoder
// starts in `state`.
std::vector<uint8_t> EncodeBits(uint64_t value, int bits, unsigned state);

}  // namespace pellmark::lrpt
