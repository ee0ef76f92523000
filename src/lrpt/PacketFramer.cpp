#include "lrpt/PacketFramer.hpp"

#include <algorithm>
#include <stdexcept>

namespace pellmark::lrpt {

TPacketFramer::TPacketFramer(uint8_t spacecraft, uint8_t virtual_channel, TSink sink, uint32_t first_counter)
    : spacecraft_(spacecraft),
      virtual_channel_(virtual_channel),
      sink_(std::move(sink)),
      counter_(first_counter % kVcduCounterModulus) {
  if (virtual_channel >= kFillVirtualChannel)
    throw std::invalid_argument("TPacketFramer: virtual channel must be 0 to 62");
}

void TPacketFramer::Append(const std::vector<uint8_t>& bytes) {
  size_t pos = 0;
  if (pointer_ == kNoPacketHeader) pointer_ = static_cast<uint16_t>(fill_);
  while (pos < bytes.size()) {
    const size_t take = std::min(bytes.size() - pos, kPacketZoneBytes - fill_);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), take,
                unit_.begin() + kVcduHeaderBytes + fill_);
    fill_ += take;
    pos += take;
    if (fill_ == kPacketZoneBytes) EmitUnit();
  }
}

void TPacketFramer::EmitUnit() {
  TVcduHeader header;
  header.spacecraft = spacecraft_;
  header.virtual_channel = virtual_channel_;
  header.counter = counter_;
  header.first_header_pointer = pointer_;
  WriteVcduHeader(header, unit_);
  sink_(unit_);
  counter_ = (counter_ + 1) % kVcduCounterModulus;
  fill_ = 0;
  pointer_ = kNoPacketHeader;
  unit_.fill(0);
}

void TPacketFramer::PushPacket(const TSourcePacket& packet) { Append(SerialisePacket(packet)); }

void TPacketFramer::Flush() {
  if (fill_ == 0) return;
  size_t room = kPacketZoneBytes - fill_;
  if (room < kPrimaryHeaderBytes + 1) room += kPacketZoneBytes;
  TSourcePacket idle;
  idle.apid = kIdleApid;
  idle.data.assign(room - kPrimaryHeaderBytes, 0x55);
  Append(SerialisePacket(idle));
}

TVcduBytes FillVcdu(uint8_t spacecraft, uint32_t counter) {
  TVcduBytes unit{};
  TVcduHeader header;
  header.spacecraft = spacecraft;
  header.virtual_channel = kFillVirtualChannel;
  header.counter = counter % kVcduCounterModulus;
  WriteVcduHeader(header, unit);
  return unit;
}

}  // namespace pellmark::lrpt
