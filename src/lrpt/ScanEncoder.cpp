#include "lrpt/ScanEncoder.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace pellmark::lrpt {

TScanEncoder::TScanEncoder(int quality, uint16_t first_count)
    : quality_(quality), count_(static_cast<uint16_t>(first_count % kSequenceModulus)) {
  std::array<uint16_t, 64> steps;
  if (!QuantisationTable(quality, steps)) {
    throw std::invalid_argument("quality factor " + std::to_string(quality) + " is outside 1..100");
  }
}

uint16_t TScanEncoder::Encode(std::span<const TScanChannel> channels, std::vector<TEncodedPacket>& out) {
  for (const TScanChannel& channel : channels) {
    if (channel.channel < 1 || channel.channel > kChannelCount) {
      throw std::invalid_argument("MSU-MR channel " + std::to_string(channel.channel) +
                                  " is not one of 1..6");
    }
    if (channel.rows.size() != static_cast<size_t>(kRowsPerLine) * kPixelsPerLine) {
      throw std::invalid_argument("a scan of a channel is 8 rows of 1568 pixels");
    }
  }
  for (const TScanChannel& channel : channels) {
    for (int mcu = 0; mcu < kBlocksPerLine; mcu += kBlocksPerPacket) {
      for (int y = 0; y < kRowsPerLine; ++y) {
        std::memcpy(&pixels_[static_cast<size_t>(y * kPacketWidth)],
                    &channel.rows[static_cast<size_t>(y * kPixelsPerLine + mcu * 8)], kPacketWidth);
      }
      TEncodedPacket& packet = out.emplace_back();
      packet.apid = static_cast<uint16_t>(kFirstImageApid + channel.channel - 1);
      packet.sequence_count = count_;
      encoder_.Encode(mcu, quality_, pixels_, packet.data);
      count_ = static_cast<uint16_t>((count_ + 1) % kSequenceModulus);
    }
  }
  const uint16_t telemetry = count_;
  count_ = static_cast<uint16_t>((count_ + 1) % kSequenceModulus);
  return telemetry;
}

}  // namespace pellmark::lrpt
