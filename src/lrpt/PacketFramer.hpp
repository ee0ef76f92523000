#pragma once
// The inverse of TPacketAssembler: packs source packets, back to back, into the packet zones
// of consecutive virtual channel data units of one channel, setting each unit's first header
// pointer and counter. Flush() ends the current unit with an idle packet (APID 2047), which
// runs into one more unit when fewer than seven bytes are left, so every packet pushed is out.
#include <cstdint>
#include <functional>
#include <vector>

#include "lrpt/Cadu.hpp"
#include "lrpt/SourcePacket.hpp"
#include "lrpt/Vcdu.hpp"

namespace pellmark::lrpt {

class TPacketFramer {
 public:
  using TSink = std::function<void(const TVcduBytes&)>;
  // Throws std::invalid_argument for a virtual channel above 62 (63 is fill).
  TPacketFramer(uint8_t spacecraft, uint8_t virtual_channel, TSink sink, uint32_t first_counter = 0);

  void PushPacket(const TSourcePacket& packet);
  void Flush();
  uint32_t NextCounter() const { return counter_; }

 private:
  void Append(const std::vector<uint8_t>& bytes);
  void EmitUnit();

  uint8_t spacecraft_;
  uint8_t virtual_channel_;
  TSink sink_;
  uint32_t counter_;
  TVcduBytes unit_{};
  size_t fill_ = 0;  // bytes of the packet zone used
  uint16_t pointer_ = kNoPacketHeader;
};

// A unit of the fill channel (63) with the given counter.
TVcduBytes FillVcdu(uint8_t spacecraft, uint32_t counter);

}  // namespace pellmark::lrpt
