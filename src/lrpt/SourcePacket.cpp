#include "lrpt/SourcePacket.hpp"

#include <stdexcept>

namespace pellmark::lrpt {

TPrimaryHeader ParsePrimaryHeader(std::span<const uint8_t, kPrimaryHeaderBytes> b) {
  TPrimaryHeader h;
  const unsigned id = (unsigned{b[0]} << 8) | b[1];
  const unsigned sequence = (unsigned{b[2]} << 8) | b[3];
  h.version = static_cast<uint8_t>(id >> 13);
  h.secondary_header = (id & 0x0800) != 0;
  h.apid = static_cast<uint16_t>(id & 0x07FF);
  h.sequence_flags = static_cast<uint8_t>(sequence >> 14);
  h.sequence_count = static_cast<uint16_t>(sequence & 0x3FFF);
  h.total_bytes = kPrimaryHeaderBytes + ((size_t{b[4]} << 8) | b[5]) + 1;
  return h;
}

std::vector<uint8_t> SerialisePacket(const TSourcePacket& p) {
  if (p.apid > 0x7FF) throw std::invalid_argument("source packet: APID has 11 bits");
  if (p.sequence_flags > 3) throw std::invalid_argument("source packet: sequence flags have 2 bits");
  if (p.sequence_count > 0x3FFF) throw std::invalid_argument("source packet: sequence count has 14 bits");
  const size_t field = (p.time ? kTimeStampBytes : 0) + p.data.size();
  if (field == 0 || field > kMaxDataFieldBytes)
    throw std::invalid_argument("source packet: the data field must hold 1 to 65536 bytes");
  std::vector<uint8_t> out;
  out.reserve(kPrimaryHeaderBytes + field);
  const unsigned id = (p.time ? 0x0800u : 0u) | p.apid;
  const unsigned sequence = (unsigned{p.sequence_flags} << 14) | p.sequence_count;
  const size_t length = field - 1;
  out.push_back(static_cast<uint8_t>(id >> 8));
  out.push_back(static_cast<uint8_t>(id));
  out.push_back(static_cast<uint8_t>(sequence >> 8));
  out.push_back(static_cast<uint8_t>(sequence));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
  if (p.time) {
    const TPacketTime& t = *p.time;
    out.push_back(static_cast<uint8_t>(t.day >> 8));
    out.push_back(static_cast<uint8_t>(t.day));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(t.milliseconds >> shift));
    out.push_back(static_cast<uint8_t>(t.microseconds >> 8));
    out.push_back(static_cast<uint8_t>(t.microseconds));
  }
  out.insert(out.end(), p.data.begin(), p.data.end());
  return out;
}

std::optional<TSourcePacket> ParsePacket(std::span<const uint8_t> bytes, uint8_t virtual_channel) {
  if (bytes.size() < kPrimaryHeaderBytes) return std::nullopt;
  const TPrimaryHeader h = ParsePrimaryHeader(bytes.first<kPrimaryHeaderBytes>());
  if (h.version != 0 || h.total_bytes != bytes.size()) return std::nullopt;
  TSourcePacket p;
  p.virtual_channel = virtual_channel;
  p.apid = h.apid;
  p.sequence_flags = h.sequence_flags;
  p.sequence_count = h.sequence_count;
  auto field = bytes.subspan(kPrimaryHeaderBytes);
  if (h.secondary_header) {
    if (field.size() < kTimeStampBytes) return std::nullopt;
    TPacketTime t;
    t.day = static_cast<uint16_t>((unsigned{field[0]} << 8) | field[1]);
    t.milliseconds =
        (uint32_t{field[2]} << 24) | (uint32_t{field[3]} << 16) | (uint32_t{field[4]} << 8) | field[5];
    t.microseconds = static_cast<uint16_t>((unsigned{field[6]} << 8) | field[7]);
    p.time = t;
    field = field.subspan(kTimeStampBytes);
  }
  p.data.assign(field.begin(), field.end());
  return p;
}

}  // namespace pellmark::lrpt
