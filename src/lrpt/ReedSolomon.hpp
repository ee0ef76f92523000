#pragma once
// CCSDS Reed-Solomon (255,223) in the dual basis, four codewords interleaved byte by byte
// (byte i of the 1020-byte block belongs to codeword i mod 4), through libfec. Each codeword
// corrects up to 16 byte errors; a block is usable only when all four decode.
#include <cstddef>
#include <cstdint>
#include <span>

#include "lrpt/Cadu.hpp"

namespace pellmark::lrpt {

struct TRsResult {
  bool ok = false;    // every codeword decoded
  int corrected = 0;  // byte errors corrected over the four codewords (when ok)
  int failed_codewords = 0;
};

// Fills `block` (1020 bytes) with `data` (892 bytes) interleaved with its parity.
void EncodeReedSolomon(std::span<const uint8_t, kVcduBytes> data, std::span<uint8_t, kCodedBlockBytes> block);

// Corrects `block` in place. On failure the bytes of the failed codewords are left as received.
TRsResult DecodeReedSolomon(std::span<uint8_t, kCodedBlockBytes> block);

// Interleaving byte by byte keeps the data in order: the 892 data bytes are the block's first
// 892, the 128 parity bytes follow.

}  // namespace pellmark::lrpt
