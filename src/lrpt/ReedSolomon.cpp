#include "lrpt/ReedSolomon.hpp"

#include <array>

extern "C" {
#include <fec.h>
}

namespace pellmark::lrpt {

void EncodeReedSolomon(std::span<const uint8_t, kVcduBytes> data,
                       std::span<uint8_t, kCodedBlockBytes> block) {
  std::array<uint8_t, kRsCodewordBytes> codeword{};
  for (size_t c = 0; c < kRsInterleave; ++c) {
    for (size_t i = 0; i < kRsDataBytes; ++i) codeword[i] = data[i * kRsInterleave + c];
    encode_rs_ccsds(codeword.data(), codeword.data() + kRsDataBytes, 0);
    for (size_t i = 0; i < kRsCodewordBytes; ++i) block[i * kRsInterleave + c] = codeword[i];
  }
}

TRsResult DecodeReedSolomon(std::span<uint8_t, kCodedBlockBytes> block) {
  TRsResult result;
  std::array<uint8_t, kRsCodewordBytes> codeword{};
  for (size_t c = 0; c < kRsInterleave; ++c) {
    for (size_t i = 0; i < kRsCodewordBytes; ++i) codeword[i] = block[i * kRsInterleave + c];
    const int corrected = decode_rs_ccsds(codeword.data(), nullptr, 0, 0);
    if (corrected < 0) {
      ++result.failed_codewords;
      continue;
    }
    result.corrected += corrected;
    for (size_t i = 0; i < kRsCodewordBytes; ++i) block[i * kRsInterleave + c] = codeword[i];
  }
  result.ok = result.failed_codewords == 0;
  if (!result.ok) result.corrected = 0;
  return result;
}

}  // namespace pellmark::lrpt
