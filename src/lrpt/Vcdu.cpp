#include "lrpt/Vcdu.hpp"

#include <stdexcept>

namespace pellmark::lrpt {

TVcduHeader ParseVcduHeader(std::span<const uint8_t, kVcduBytes> v) {
  TVcduHeader h;
  const unsigned id = (unsigned{v[0]} << 8) | v[1];
  h.version = static_cast<uint8_t>(id >> 14);
  h.spacecraft = static_cast<uint8_t>((id >> 6) & 0xFF);
  h.virtual_channel = static_cast<uint8_t>(id & 0x3F);
  h.counter = (uint32_t{v[2]} << 16) | (uint32_t{v[3]} << 8) | v[4];
  h.replay = (v[5] & 0x80) != 0;
  h.insert_zone = static_cast<uint16_t>((unsigned{v[6]} << 8) | v[7]);
  h.first_header_pointer = static_cast<uint16_t>(((unsigned{v[8]} << 8) | v[9]) & 0x7FF);
  return h;
}

void WriteVcduHeader(const TVcduHeader& h, std::span<uint8_t, kVcduBytes> v) {
  if (h.version > 3) throw std::invalid_argument("VCDU header: version has 2 bits");
  if (h.virtual_channel > 63) throw std::invalid_argument("VCDU header: virtual channel has 6 bits");
  if (h.counter >= kVcduCounterModulus) throw std::invalid_argument("VCDU header: counter has 24 bits");
  if (h.first_header_pointer > kNoPacketHeader ||
      (h.first_header_pointer != kNoPacketHeader && h.first_header_pointer >= kPacketZoneBytes))
    throw std::invalid_argument("VCDU header: first header pointer outside the packet zone");
  const unsigned id = (unsigned{h.version} << 14) | (unsigned{h.spacecraft} << 6) | h.virtual_channel;
  v[0] = static_cast<uint8_t>(id >> 8);
  v[1] = static_cast<uint8_t>(id);
  v[2] = static_cast<uint8_t>(h.counter >> 16);
  v[3] = static_cast<uint8_t>(h.counter >> 8);
  v[4] = static_cast<uint8_t>(h.counter);
  v[5] = h.replay ? 0x80 : 0x00;
  v[6] = static_cast<uint8_t>(h.insert_zone >> 8);
  v[7] = static_cast<uint8_t>(h.insert_zone);
  v[8] = static_cast<uint8_t>(h.first_header_pointer >> 8);
  v[9] = static_cast<uint8_t>(h.first_header_pointer);
}

}  // namespace pellmark::lrpt
