#include "lrpt/ConvolutionalCode.hpp"

#include <bit>

namespace pellmark::lrpt {

namespace {

inline uint8_t Parity(unsigned v) { return static_cast<uint8_t>(std::popcount(v) & 1); }

inline void EncodeBit(unsigned& state, unsigned bit, std::vector<uint8_t>& out) {
  const unsigned reg = (state << 1) | bit;
  out.push_back(Parity(reg & kPolyG1));
  out.push_back(Parity(reg & kPolyG2));
  state = reg & kStateMask;
}

}  // namespace

void TConvolutionalEncoder::Encode(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  out.reserve(out.size() + bytes.size() * 16);
  for (const uint8_t byte : bytes)
    for (int b = 7; b >= 0; --b) EncodeBit(state_, (byte >> b) & 1u, out);
}

std::vector<uint8_t> EncodeBits(uint64_t value, int bits, unsigned state) {
  std::vector<uint8_t> out;
  state &= kStateMask;
  for (int b = bits - 1; b >= 0; --b) EncodeBit(state, static_cast<unsigned>(value >> b) & 1u, out);
  return out;
}

}  // namespace pellmark::lrpt
