#pragma once
// Reassembles source packets from the virtual channel data units that passed Reed-Solomon,
// one reassembly per virtual channel (fill units, channel 63, are skipped). A packet that
// spans units is continued only across units whose counters follow on; after a gap the part
// held is dropped and reading starts again at the next unit's first header pointer.
//
// Lengths that lie are caught where what follows contradicts them: a packet is handed on
// only once the header after it reads as a header (version 0, a length within
// `max_packet_bytes`), and a packet that spans units must end exactly where the next unit's
// pointer says the next header starts (or run past the end of a unit with no header). A packet
// that fails either check is dropped and counted, and reading resumes at the next pointer.
// Memory is bounded by 64 channels times twice max_packet_bytes. Idle packets (APID 2047) are
// taken apart but never handed on. Finish() hands on the packets still waiting for the header
// after them when the input ends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "lrpt/Cadu.hpp"
#include "lrpt/SourcePacket.hpp"

namespace pellmark::lrpt {

struct TAssemblerCounts {
  size_t units = 0;  // units given, fill included
  size_t fill_units = 0;
  size_t foreign_units = 0;  // version not 01: not this downlink's, ignored
  size_t counter_gaps = 0;   // a channel's counter did not follow on
  size_t packets = 0;        // handed on (idle packets not counted)
  size_t idle_packets = 0;
  size_t dropped_partial = 0;   // packets cut by a gap
  size_t rejected_packets = 0;  // lying lengths, bad versions, pointers outside the zone
};

class TPacketAssembler {
 public:
  using TSink = std::function<void(const TSourcePacket&)>;
  explicit TPacketAssembler(TSink sink, size_t max_packet_bytes = kMaxPacketBytes);

  void PushVcdu(std::span<const uint8_t, kVcduBytes> vcdu);
  void Finish();
  const TAssemblerCounts& Counts() const { return counts_; }

 private:
  struct TChannel {
    bool seen = false;
    uint32_t counter = 0;
    bool active = false;  // a packet is in progress
    size_t expected = 0;  // its total length, 0 while the header is incomplete
    std::vector<uint8_t> bytes;
    bool has_pending = false;  // a complete packet waiting for the header after it
    std::vector<uint8_t> pending;
  };

  // Appends zone bytes [pos, limit) to the packet in progress; returns how many it took. When
  // its header completes, the held packet is confirmed or rejected by it.
  size_t Feed(TChannel& channel, std::span<const uint8_t> zone, size_t pos, size_t limit,
              uint8_t virtual_channel);
  bool Complete(const TChannel& channel) const {
    return channel.expected != 0 && channel.bytes.size() == channel.expected;
  }
  // The packet in progress is complete: it waits for the next header to confirm it.
  void Hold(TChannel& channel);
  void Confirm(TChannel& channel, uint8_t virtual_channel);
  void RejectPending(TChannel& channel);
  void Drop(TChannel& channel, size_t& counter);
  // Reads packets from `pos` to the end of the zone, keeping the last one if it runs over.
  void ReadPackets(TChannel& channel, std::span<const uint8_t> zone, size_t pos, uint8_t virtual_channel);

  TSink sink_;
  size_t max_packet_bytes_;
  std::array<TChannel, 64> channels_{};
  TAssemblerCounts counts_;
};

}  // namespace pellmark::lrpt
