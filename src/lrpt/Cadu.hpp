#pragma once
// The sizes of one channel access data unit as the Meteor-M LRPT downlink sends it: a 32-bit
// attached sync marker, then 1020 randomised bytes holding four interleaved Reed-Solomon
// (255,223) codewords whose 892 data bytes are one virtual channel data unit. The whole unit,
// marker included, goes through one continuous convolutional encoder, so a unit is 16384 coded
// bits on the air.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pellmark::lrpt {

inline constexpr uint32_t kSyncMarker = 0x1ACFFC1Du;
inline constexpr size_t kSyncBytes = 4;
inline constexpr size_t kRsInterleave = 4;
inline constexpr size_t kRsCodewordBytes = 255;
inline constexpr size_t kRsDataBytes = 223;
inline constexpr size_t kCodedBlockBytes = kRsInterleave * kRsCodewordBytes;  // 1020
inline constexpr size_t kVcduBytes = kRsInterleave * kRsDataBytes;            // 892
inline constexpr size_t kCaduBytes = kSyncBytes + kCodedBlockBytes;           // 1024
inline constexpr size_t kCaduBits = kCaduBytes * 8;
// Two coded bits per data bit.
inline constexpr size_t kCaduCodedBits = kCaduBits * 2;

using TVcduBytes = std::array<uint8_t, kVcduBytes>;
using TCaduBytes = std::array<uint8_t, kCaduBytes>;

// One unit as it is sent before convolutional coding: marker, Reed-Solomon parity added to the
// virtual channel data unit, the 1020 bytes after the marker randomised.
TCaduBytes EncodeCadu(std::span<const uint8_t, kVcduBytes> vcdu);

}  // namespace pellmark::lrpt
