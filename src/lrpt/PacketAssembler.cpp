#include "lrpt/PacketAssembler.hpp"

#include <algorithm>
#include <stdexcept>

#include "lrpt/Vcdu.hpp"

namespace pellmark::lrpt {

namespace {
constexpr size_t kRejected = SIZE_MAX;
}

TPacketAssembler::TPacketAssembler(TSink sink, size_t max_packet_bytes)
    : sink_(std::move(sink)), max_packet_bytes_(max_packet_bytes) {
  if (max_packet_bytes_ < kPrimaryHeaderBytes + 1 || max_packet_bytes_ > kMaxPacketBytes)
    throw std::invalid_argument("TPacketAssembler: max_packet_bytes must be between 7 and 65542");
}

size_t TPacketAssembler::Feed(TChannel& channel, std::span<const uint8_t> zone, size_t pos, size_t limit,
                              uint8_t virtual_channel) {
  const size_t start = pos;
  if (channel.expected == 0) {
    const size_t take = std::min(kPrimaryHeaderBytes - channel.bytes.size(), limit - pos);
    channel.bytes.insert(channel.bytes.end(), zone.begin() + static_cast<std::ptrdiff_t>(pos),
                         zone.begin() + static_cast<std::ptrdiff_t>(pos + take));
    pos += take;
    if (channel.bytes.size() < kPrimaryHeaderBytes) return pos - start;
    const TPrimaryHeader h = ParsePrimaryHeader(
        std::span<const uint8_t, kPrimaryHeaderBytes>(channel.bytes.data(), kPrimaryHeaderBytes));
    if (h.version != 0 || h.total_bytes > max_packet_bytes_) {
      // Not a header: the packet before it did not end here, whatever its length said.
      RejectPending(channel);
      channel.expected = kRejected;
      return pos - start;
    }
    Confirm(channel, virtual_channel);
    channel.expected = h.total_bytes;
  }
  const size_t take = std::min(channel.expected - channel.bytes.size(), limit - pos);
  channel.bytes.insert(channel.bytes.end(), zone.begin() + static_cast<std::ptrdiff_t>(pos),
                       zone.begin() + static_cast<std::ptrdiff_t>(pos + take));
  pos += take;
  return pos - start;
}

void TPacketAssembler::Hold(TChannel& channel) {
  channel.pending.swap(channel.bytes);
  channel.has_pending = true;
  channel.active = false;
  channel.expected = 0;
  channel.bytes.clear();
}

void TPacketAssembler::Confirm(TChannel& channel, uint8_t virtual_channel) {
  if (!channel.has_pending) return;
  channel.has_pending = false;
  const auto packet = ParsePacket(channel.pending, virtual_channel);
  channel.pending.clear();
  if (!packet) {
    ++counts_.rejected_packets;
  } else if (packet->apid == kIdleApid) {
    ++counts_.idle_packets;
  } else {
    ++counts_.packets;
    sink_(*packet);
  }
}

void TPacketAssembler::RejectPending(TChannel& channel) {
  if (!channel.has_pending) return;
  channel.has_pending = false;
  channel.pending.clear();
  ++counts_.rejected_packets;
}

void TPacketAssembler::Drop(TChannel& channel, size_t& counter) {
  ++counter;
  channel.active = false;
  channel.expected = 0;
  channel.bytes.clear();
}

void TPacketAssembler::ReadPackets(TChannel& channel, std::span<const uint8_t> zone, size_t pos,
                                   uint8_t virtual_channel) {
  while (pos < zone.size()) {
    channel.active = true;
    channel.expected = 0;
    channel.bytes.clear();
    pos += Feed(channel, zone, pos, zone.size(), virtual_channel);
    if (channel.expected == kRejected) {
      // A header nobody can trust: nothing after it in this unit can be placed either.
      Drop(channel, counts_.rejected_packets);
      return;
    }
    if (!Complete(channel)) return;  // runs into the next unit
    Hold(channel);
  }
}

void TPacketAssembler::PushVcdu(std::span<const uint8_t, kVcduBytes> vcdu) {
  ++counts_.units;
  const TVcduHeader header = ParseVcduHeader(vcdu);
  if (header.version != kVcduVersion) {
    ++counts_.foreign_units;
    return;
  }
  if (header.virtual_channel == kFillVirtualChannel) {
    ++counts_.fill_units;
    return;
  }
  const uint8_t vc = header.virtual_channel;
  TChannel& channel = channels_[vc];
  if (channel.seen && header.counter != (channel.counter + 1) % kVcduCounterModulus) {
    ++counts_.counter_gaps;
    if (channel.active) Drop(channel, counts_.dropped_partial);
    // Whole, but what followed it is lost: nothing can contradict it any more.
    Confirm(channel, vc);
  }
  channel.seen = true;
  channel.counter = header.counter;

  const std::span<const uint8_t> zone = vcdu.subspan(kVcduHeaderBytes);
  const uint16_t pointer = header.first_header_pointer;
  if (pointer != kNoPacketHeader && pointer >= kPacketZoneBytes) {
    if (channel.active) Drop(channel, counts_.rejected_packets);
    Confirm(channel, vc);
    ++counts_.rejected_packets;
    return;
  }
  if (channel.active) {
    const size_t limit = pointer == kNoPacketHeader ? zone.size() : pointer;
    const size_t took = Feed(channel, zone, 0, limit, vc);
    if (channel.expected == kRejected) {
      Drop(channel, counts_.rejected_packets);
    } else if (Complete(channel)) {
      // It must end where the next header starts, or exactly at the end of a unit without one.
      if (took != limit)
        Drop(channel, counts_.rejected_packets);
      else
        Hold(channel);
    } else if (pointer != kNoPacketHeader) {
      Drop(channel, counts_.rejected_packets);  // a new header starts before this one ended
    } else {
      return;  // the whole zone continued it
    }
  } else if (channel.has_pending && pointer != 0) {
    // The held packet ended exactly at the last unit's end, so a header must open this one.
    RejectPending(channel);
  }
  if (pointer == kNoPacketHeader) return;
  ReadPackets(channel, zone, pointer, vc);
}

void TPacketAssembler::Finish() {
  for (size_t vc = 0; vc < channels_.size(); ++vc) {
    TChannel& channel = channels_[vc];
    if (channel.active) Drop(channel, counts_.dropped_partial);
    Confirm(channel, static_cast<uint8_t>(vc));
  }
}

}  // namespace pellmark::lrpt
