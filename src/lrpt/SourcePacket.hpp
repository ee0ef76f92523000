#pragma once
// A CCSDS source packet as the downlink carries it: the six-byte primary header (version 0,
// type, secondary-header flag, 11-bit APID, sequence flags, 14-bit sequence count, data length
// minus one), then the data field. When the secondary-header flag is set, the data field
// starts with an eight-byte time stamp: day (16 bits), milliseconds of the day (32 bits),
// microseconds of the millisecond (16 bits).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellmark::lrpt {

inline constexpr size_t kPrimaryHeaderBytes = 6;
inline constexpr size_t kTimeStampBytes = 8;
inline constexpr uint16_t kIdleApid = 0x7FF;
inline constexpr size_t kMaxDataFieldBytes = 65536;
inline constexpr size_t kMaxPacketBytes = kPrimaryHeaderBytes + kMaxDataFieldBytes;

struct TPacketTime {
  uint16_t day = 0;
  uint32_t milliseconds = 0;  // of the day
  uint16_t microseconds = 0;  // of the millisecond

  bool operator==(const TPacketTime&) const = default;
};

struct TSourcePacket {
  uint8_t virtual_channel = 0;  // the channel it came on (not part of the packet itself)
  uint16_t apid = 0;
  uint8_t sequence_flags = 3;       // 2 bits
  uint16_t sequence_count = 0;      // 14 bits
  std::optional<TPacketTime> time;  // present exactly when the secondary-header flag is set
  std::vector<uint8_t> data;        // the data field after the time stamp

  bool operator==(const TSourcePacket&) const = default;
};

struct TPrimaryHeader {
  uint8_t version = 0;
  bool secondary_header = false;
  uint16_t apid = 0;
  uint8_t sequence_flags = 0;
  uint16_t sequence_count = 0;
  size_t total_bytes = 0;  // header and data field
};

TPrimaryHeader ParsePrimaryHeader(std::span<const uint8_t, kPrimaryHeaderBytes> header);

// The packet's bytes. Throws std::invalid_argument when a field does not fit or the data
// field would be empty or longer than 65536 bytes.
std::vector<uint8_t> SerialisePacket(const TSourcePacket& packet);

// The packet from its complete bytes (total_bytes of them), or nullopt when they are not one
// well-formed packet (wrong version, length not the header's, time stamp cut short).
std::optional<TSourcePacket> ParsePacket(std::span<const uint8_t> bytes, uint8_t virtual_channel);

}  // namespace pellmark::lrpt
