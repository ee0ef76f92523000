#pragma once
// The image packets of MSU-MR scans from channel pictures, as the satellite sends them, for the
// synthesiser and the round-trip tests: per scan (8 rows) each channel's 14 packets in turn,
// every packet the next sequence count, then one count left for the scan's telemetry packet,
// so that a scan spans kMeteorSequencePerLine counts when three channels are sent.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "lrpt/BlockCodec.hpp"
#include "lrpt/ChannelAssembler.hpp"

namespace pellmark::lrpt {

struct TEncodedPacket {
  uint16_t apid = 0;
  uint16_t sequence_count = 0;
  std::vector<uint8_t> data;  // the data field after the time stamp
};

// A channel of a scan: 8 rows of 1568 pixels, row-major.
struct TScanChannel {
  int channel = 1;  // 1..6
  std::span<const uint8_t> rows;
};

class TScanEncoder {
 public:
  // Throws std::invalid_argument for a quality factor outside 1..100.
  TScanEncoder(int quality, uint16_t first_count);

  // Appends the scan's packets to `out`; returns the count left for its telemetry packet.
  // Throws std::invalid_argument for a channel outside 1..6 or rows not 8 x 1568.
  uint16_t Encode(std::span<const TScanChannel> channels, std::vector<TEncodedPacket>& out);

 private:
  TBlockEncoder encoder_;
  int quality_;
  uint16_t count_;
  TPacketPixels pixels_{};
};

}  // namespace pellmark::lrpt
