#pragma once
// The MSU-MR channels of a pass from its image packets, in the order they arrived: each channel
// an 8-bit grey picture 1568 pixels wide, in lines of 8 rows (196 blocks, 14 packets).
//
// Where a packet sits: its MCU number gives its place along the line, the sequence count its
// line. Every packet of the virtual channel (all APIDs, telemetry too) takes the next count,
// and each scan sends the same packets in the same order, so the count advances by the same
// period from one line to the next (`sequence_per_line`) and each channel keeps its own phase
// in that period (give it the packets of the imagery's virtual channel only: another channel's
// counts are its own). The counts are 14 bits: a step back of up to half their range is a packet out
// of order (placed, the line followed so far kept), any other step is forward, so a gap of lost
// packets of up to some 8000 counts (about 190 lines) stays a gap. Lines never received are
// black. Each channel's lines are aligned on the others' once all are known: a line starts at
// the phase just after the widest stretch of the period no channel uses.
//
// Memory is bounded by `max_lines` lines per channel, whatever the counts claim: packets placed
// beyond it are counted and left out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lrpt/BlockCodec.hpp"
#include "lrpt/SourcePacket.hpp"

namespace pellmark::lrpt {

inline constexpr int kFirstImageApid = 64;
inline constexpr int kChannelCount = 6;  // MSU-MR channels 1..6 on APIDs 64..69
inline constexpr int kRowsPerLine = 8;
// Meteor-M sends three channels of 14 packets and one telemetry packet per scan.
inline constexpr uint32_t kMeteorSequencePerLine = 43;
// Some 21 minutes of scans: longer than any pass above the horizon.
inline constexpr size_t kDefaultMaxLines = 1024;
inline constexpr uint32_t kSequenceModulus = 1u << 14;

// What the assembler needs of a source packet.
struct TImagePacket {
  uint16_t apid = 0;
  uint16_t sequence_count = 0;           // 14 bits
  std::optional<uint32_t> milliseconds;  // of the day, from the packet's time stamp
  std::span<const uint8_t> data;         // the data field after the time stamp
};

struct TImageCounts {
  size_t packets = 0;            // image packets given (APIDs 64..69)
  size_t other_packets = 0;      // other APIDs, ignored
  size_t rejected_packets = 0;   // header cut, quality factor or MCU number impossible
  size_t damaged_packets = 0;    // a lying code or a cut ended the packet early
  size_t dropped_blocks = 0;     // blocks of rejected and damaged packets not decoded
  size_t beyond_limit = 0;       // packets whose line lies past the line limit
  size_t duplicate_packets = 0;  // a place already filled: the first one kept
  size_t sequence_jumps = 0;     // a count that did not follow the previous packet's
};

class TChannelAssembler {
 public:
  explicit TChannelAssembler(uint32_t sequence_per_line = kMeteorSequencePerLine,
                             size_t max_lines = kDefaultMaxLines);

  void Add(const TImagePacket& packet);
  // As the link layer hands them on.
  void Add(const TSourcePacket& packet);

  const TImageCounts& Counts() const { return counts_; }
  // Channels 1..6.
  bool HasChannel(int channel) const;
  // Lines of 8 rows of the aligned channels, the first line any channel has at the top.
  size_t Lines() const;
  uint32_t Height() const { return static_cast<uint32_t>(Lines() * kRowsPerLine); }
  // Row `row` (of Height()) of a channel, 1568 pixels, black where nothing was received.
  void Row(int channel, uint32_t row, uint8_t* out) const;
  // Blocks of Lines() * 196 a channel lacks: lost, dropped or never sent.
  size_t MissingBlocks(int channel) const;
  // The time stamp (milliseconds of the day) of the first packet placed in a line, when one was.
  std::optional<uint32_t> LineTime(size_t line) const;

 private:
  struct TChannel {
    bool seen = false;
    int64_t phase = 0;  // unwrapped count of the channel's line 0, block 0
    size_t lines = 0;
    std::vector<uint8_t> pixels;   // lines * 8 * 1568
    std::vector<uint8_t> present;  // lines * 14 packets
    std::vector<uint8_t> blocks;   // per line, the blocks decoded
    std::vector<int64_t> times;    // per line, -1 when none
  };
  struct TAlignment {
    std::array<int64_t, kChannelCount> first_line{};  // where each channel's line 0 sits
    size_t lines = 0;
  };
  const TAlignment& Alignment() const;
  void Grow(TChannel& channel, size_t lines) const;
  int64_t Place(uint16_t sequence_count);

  uint32_t period_;
  size_t max_lines_;
  TBlockDecoder decoder_;
  TDecodedPacket decoded_;
  bool counting_ = false;
  uint16_t last_count_ = 0;
  int64_t cursor_ = 0;  // the unwrapped count of the latest packet in order
  std::array<TChannel, kChannelCount> channels_;
  TImageCounts counts_;
  mutable std::optional<TAlignment> alignment_;
};

}  // namespace pellmark::lrpt
