#include "lrpt/ChannelAssembler.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pellmark::lrpt {

namespace {

constexpr int kPacketsPerLine = kBlocksPerLine / kBlocksPerPacket;

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t Mod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

}  // namespace

TChannelAssembler::TChannelAssembler(uint32_t sequence_per_line, size_t max_lines)
    : period_(sequence_per_line), max_lines_(max_lines) {
  if (sequence_per_line < static_cast<uint32_t>(kPacketsPerLine)) {
    throw std::invalid_argument("a line spans at least one channel's 14 packets of sequence counts");
  }
}

int64_t TChannelAssembler::Place(uint16_t sequence_count) {
  const uint16_t count = sequence_count % kSequenceModulus;
  if (!counting_) {
    counting_ = true;
    last_count_ = count;
    cursor_ = count;
    return cursor_;
  }
  const uint32_t step = (count + kSequenceModulus - last_count_) % kSequenceModulus;
  if (step >= kSequenceModulus / 2) return cursor_ - static_cast<int64_t>(kSequenceModulus - step);
  if (step != 1) ++counts_.sequence_jumps;
  cursor_ += step;
  last_count_ = count;
  return cursor_;
}

void TChannelAssembler::Add(const TImagePacket& packet) {
  const int64_t position = Place(packet.sequence_count);
  const int index = packet.apid - kFirstImageApid;
  if (index < 0 || index >= kChannelCount) {
    ++counts_.other_packets;
    return;
  }
  ++counts_.packets;
  decoder_.Decode(packet.data, decoded_);
  if (decoded_.fault == TPacketFault::pfHeaderCut || decoded_.fault == TPacketFault::pfBadQuality ||
      decoded_.fault == TPacketFault::pfBadMcu) {
    ++counts_.rejected_packets;
    counts_.dropped_blocks += kBlocksPerPacket;
    return;
  }
  TChannel& channel = channels_[static_cast<size_t>(index)];
  const int slot = decoded_.mcu / kBlocksPerPacket;
  const int64_t start = position - slot;
  if (!channel.seen) {
    channel.seen = true;
    channel.phase = start;
  }
  // Rounded, so that a channel's phase moving by less than half a period still finds its line.
  const int64_t line = FloorDiv(start - channel.phase + period_ / 2, period_);
  if (line < 0 || static_cast<size_t>(line) >= max_lines_) {
    ++counts_.beyond_limit;
    return;
  }
  const size_t at = static_cast<size_t>(line);
  if (at >= channel.lines) Grow(channel, at + 1);
  uint8_t& present = channel.present[at * kPacketsPerLine + static_cast<size_t>(slot)];
  if (present != 0) {
    ++counts_.duplicate_packets;
    return;
  }
  present = 1;
  alignment_.reset();
  for (int y = 0; y < kRowsPerLine; ++y) {
    std::memcpy(&channel.pixels[(at * kRowsPerLine + static_cast<size_t>(y)) * kPixelsPerLine +
                                static_cast<size_t>(decoded_.mcu) * 8],
                &decoded_.pixels[static_cast<size_t>(y * kPacketWidth)], kPacketWidth);
  }
  channel.blocks[at] = static_cast<uint8_t>(channel.blocks[at] + decoded_.blocks);
  if (decoded_.blocks < kBlocksPerPacket) {
    ++counts_.damaged_packets;
    counts_.dropped_blocks += static_cast<size_t>(kBlocksPerPacket - decoded_.blocks);
  }
  if (packet.milliseconds && channel.times[at] < 0) channel.times[at] = *packet.milliseconds;
}

void TChannelAssembler::Add(const TSourcePacket& packet) {
  std::optional<uint32_t> milliseconds;
  if (packet.time) milliseconds = packet.time->milliseconds;
  Add(TImagePacket{packet.apid, packet.sequence_count, milliseconds, packet.data});
}

void TChannelAssembler::Grow(TChannel& channel, size_t lines) const {
  // Doubling as a vector would, but never past the limit.
  if (lines > channel.present.capacity() / kPacketsPerLine) {
    const size_t room = std::min(std::max(lines, 2 * channel.lines), max_lines_);
    channel.pixels.reserve(room * kRowsPerLine * kPixelsPerLine);
    channel.present.reserve(room * kPacketsPerLine);
    channel.blocks.reserve(room);
    channel.times.reserve(room);
  }
  channel.lines = lines;
  channel.pixels.resize(lines * kRowsPerLine * kPixelsPerLine, 0);
  channel.present.resize(lines * kPacketsPerLine, 0);
  channel.blocks.resize(lines, 0);
  channel.times.resize(lines, -1);
}

const TChannelAssembler::TAlignment& TChannelAssembler::Alignment() const {
  if (alignment_) return *alignment_;
  TAlignment alignment;
  std::vector<int64_t> residues;
  for (const TChannel& channel : channels_) {
    if (channel.seen) residues.push_back(Mod(channel.phase, period_));
  }
  std::sort(residues.begin(), residues.end());
  residues.erase(std::unique(residues.begin(), residues.end()), residues.end());
  if (residues.empty()) return alignment_.emplace(alignment);
  // The widest stretch of the period between two channels' phases, around the end of the period
  // first: the telemetry and whatever else the scan sends after its channels.
  int64_t line_start = residues.front();
  int64_t widest = residues.front() + period_ - residues.back();
  for (size_t i = 1; i < residues.size(); ++i) {
    if (residues[i] - residues[i - 1] > widest) {
      widest = residues[i] - residues[i - 1];
      line_start = residues[i];
    }
  }
  int64_t earliest = 0;
  bool first = true;
  std::array<int64_t, kChannelCount> starts{};
  for (size_t c = 0; c < channels_.size(); ++c) {
    if (!channels_[c].seen) continue;
    starts[c] = channels_[c].phase - Mod(channels_[c].phase - line_start, period_);
    earliest = first ? starts[c] : std::min(earliest, starts[c]);
    first = false;
  }
  size_t lines = 0;
  for (size_t c = 0; c < channels_.size(); ++c) {
    if (!channels_[c].seen) continue;
    alignment.first_line[c] = (starts[c] - earliest) / period_;
    // A channel that starts beyond the limit is left out rather than the picture made endless.
    const int64_t end = alignment.first_line[c] + static_cast<int64_t>(channels_[c].lines);
    lines = std::max(lines, static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(max_lines_))));
  }
  alignment.lines = lines;
  return alignment_.emplace(alignment);
}

bool TChannelAssembler::HasChannel(int channel) const {
  return channel >= 1 && channel <= kChannelCount && channels_[static_cast<size_t>(channel - 1)].seen;
}

size_t TChannelAssembler::Lines() const { return Alignment().lines; }

void TChannelAssembler::Row(int channel, uint32_t row, uint8_t* out) const {
  std::memset(out, 0, kPixelsPerLine);
  if (!HasChannel(channel)) return;
  const size_t c = static_cast<size_t>(channel - 1);
  const TChannel& data = channels_[c];
  const int64_t local = static_cast<int64_t>(row / kRowsPerLine) - Alignment().first_line[c];
  if (local < 0 || local >= static_cast<int64_t>(data.lines)) return;
  const size_t offset = (static_cast<size_t>(local) * kRowsPerLine + row % kRowsPerLine) * kPixelsPerLine;
  std::memcpy(out, &data.pixels[offset], kPixelsPerLine);
}

size_t TChannelAssembler::MissingBlocks(int channel) const {
  const size_t lines = Lines();
  const size_t all = lines * kBlocksPerLine;
  if (!HasChannel(channel)) return all;
  const size_t c = static_cast<size_t>(channel - 1);
  const TChannel& data = channels_[c];
  size_t have = 0;
  for (size_t local = 0; local < data.lines; ++local) {
    const int64_t line = static_cast<int64_t>(local) + Alignment().first_line[c];
    if (line < static_cast<int64_t>(lines)) have += data.blocks[local];
  }
  return all - have;
}

std::optional<uint32_t> TChannelAssembler::LineTime(size_t line) const {
  std::optional<uint32_t> time;
  for (size_t c = 0; c < channels_.size(); ++c) {
    const TChannel& data = channels_[c];
    if (!data.seen) continue;
    const int64_t local = static_cast<int64_t>(line) - Alignment().first_line[c];
    if (local < 0 || local >= static_cast<int64_t>(data.lines)) continue;
    const int64_t t = data.times[static_cast<size_t>(local)];
    if (t >= 0 && (!time || static_cast<uint32_t>(t) < *time)) time = static_cast<uint32_t>(t);
  }
  return time;
}

}  // namespace pellmark::lrpt
