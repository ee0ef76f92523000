#include "lrpt/Randomiser.hpp"

#include <stdexcept>

namespace pellmark::lrpt {

namespace {

std::array<uint8_t, kCodedBlockBytes> MakeSequence() {
  // a[n+8] = a[n+7] ^ a[n+5] ^ a[n+3] ^ a[n], the first eight bits ones.
  std::array<uint8_t, kCodedBlockBytes> out{};
  uint8_t bits[8] = {1, 1, 1, 1, 1, 1, 1, 1};  // bits[i] = a[n+i]
  for (size_t byte = 0; byte < out.size(); ++byte) {
    uint8_t value = 0;
    for (int b = 0; b < 8; ++b) {
      value = static_cast<uint8_t>((value << 1) | bits[0]);
      const uint8_t next = bits[7] ^ bits[5] ^ bits[3] ^ bits[0];
      for (int i = 0; i < 7; ++i) bits[i] = bits[i + 1];
      bits[7] = next;
    }
    out[byte] = value;
  }
  return out;
}

}  // namespace

const std::array<uint8_t, kCodedBlockBytes>& RandomiserSequence() {
  static const std::array<uint8_t, kCodedBlockBytes> sequence = MakeSequence();
  return sequence;
}

void Randomise(std::span<uint8_t> bytes) {
  if (bytes.size() > kCodedBlockBytes) throw std::invalid_argument("Randomise: at most 1020 bytes per unit");
  const auto& sequence = RandomiserSequence();
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= sequence[i];
}

}  // namespace pellmark::lrpt
