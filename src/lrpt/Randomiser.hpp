#pragma once
// The CCSDS pseudo-random sequence (h(x) = x^8 + x^7 + x^5 + x^3 + 1, all ones at the start of
// every unit, period 255 bits) that is added modulo 2 to the 1020 bytes after the sync marker,
// so that long runs of equal bits never reach the modulator. Adding it twice gives the input
// back, so the one function both randomises and derandomises.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "lrpt/Cadu.hpp"

namespace pellmark::lrpt {

// The sequence's first bytes, byte 0 first, most significant bit first.
const std::array<uint8_t, kCodedBlockBytes>& RandomiserSequence();

// XORs the sequence onto `bytes` (at most kCodedBlockBytes of them) in place.
void Randomise(std::span<uint8_t> bytes);

}  // namespace pellmark::lrpt
