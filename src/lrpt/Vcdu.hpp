#pragma once
// The header of a virtual channel data unit (892 bytes) as the downlink uses it: the six-byte
// primary header (version 01, spacecraft, virtual channel, 24-bit counter, replay flag), a
// two-byte insert zone (encryption control; zero when the data are in clear), then one M-PDU:
// a two-byte header whose low 11 bits point at the first packet header in the 882-byte
// packet zone that follows (0x7FF: no header starts in this unit).
#include <cstddef>
#include <cstdint>
#include <span>

#include "lrpt/Cadu.hpp"

namespace pellmark::lrpt {

inline constexpr size_t kVcduHeaderBytes = 10;
inline constexpr size_t kPacketZoneBytes = kVcduBytes - kVcduHeaderBytes;  // 882
inline constexpr uint16_t kNoPacketHeader = 0x7FF;
inline constexpr uint8_t kFillVirtualChannel = 63;
inline constexpr uint8_t kVcduVersion = 1;
inline constexpr uint32_t kVcduCounterModulus = 1u << 24;

struct TVcduHeader {
  uint8_t version = kVcduVersion;  // 2 bits
  uint8_t spacecraft = 0;
  uint8_t virtual_channel = 0;  // 6 bits
  uint32_t counter = 0;         // 24 bits
  bool replay = false;
  uint16_t insert_zone = 0;
  uint16_t first_header_pointer = kNoPacketHeader;  // 11 bits

  bool operator==(const TVcduHeader&) const = default;
};

TVcduHeader ParseVcduHeader(std::span<const uint8_t, kVcduBytes> vcdu);

// Throws std::invalid_argument when a field does not fit its bits.
void WriteVcduHeader(const TVcduHeader& header, std::span<uint8_t, kVcduBytes> vcdu);

}  // namespace pellmark::lrpt
