// The image layer over the link layer: scans encoded to image packets, framed into virtual
// channel data units, reassembled and placed, as the decoder's chain does after Reed-Solomon.
#include <gtest/gtest.h>

#include <vector>

#include "lrpt/ChannelAssembler.hpp"
#include "lrpt/PacketAssembler.hpp"
#include "lrpt/PacketFramer.hpp"
#include "lrpt/ScanEncoder.hpp"

namespace pellmark::lrpt {
namespace {

constexpr int kScans = 6;
constexpr uint8_t kImageryChannel = 5;

struct TLink {
  std::vector<TVcduBytes> units;
  TChannelAssembler direct;  // the same packets, given straight
};

TLink Send() {
  TLink link;
  TPacketFramer framer(0x2A, kImageryChannel, [&](const TVcduBytes& unit) { link.units.push_back(unit); });
  TScanEncoder encoder(85, 16300);
  std::vector<uint8_t> rows(static_cast<size_t>(kRowsPerLine) * kPixelsPerLine);
  for (int scan = 0; scan < kScans; ++scan) {
    std::vector<TScanChannel> channels;
    std::vector<std::vector<uint8_t>> pictures;
    for (int channel = 1; channel <= 3; ++channel) {
      for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>((i % kPixelsPerLine) / 6 + (i / kPixelsPerLine) * 9 + scan * 20 +
                                       channel * 40);
      }
      pictures.push_back(rows);
    }
    for (int channel = 1; channel <= 3; ++channel) channels.push_back({channel, pictures[channel - 1]});
    std::vector<TEncodedPacket> packets;
    const uint16_t telemetry = encoder.Encode(channels, packets);
    const uint32_t milliseconds = 43200000u + 1333u * scan;
    for (const TEncodedPacket& p : packets) {
      TSourcePacket packet;
      packet.virtual_channel = kImageryChannel;
      packet.apid = p.apid;
      packet.sequence_count = p.sequence_count;
      packet.time = TPacketTime{1, milliseconds, 0};
      packet.data = p.data;
      framer.PushPacket(packet);
      link.direct.Add(packet);
    }
    TSourcePacket housekeeping;
    housekeeping.apid = 70;
    housekeeping.sequence_count = telemetry;
    housekeeping.time = TPacketTime{1, milliseconds, 0};
    housekeeping.data = std::vector<uint8_t>(32, 0x55);
    framer.PushPacket(housekeeping);
    link.direct.Add(housekeeping);
  }
  framer.Flush();
  return link;
}

std::vector<uint8_t> Channel(const TChannelAssembler& assembler, int channel) {
  std::vector<uint8_t> pixels(static_cast<size_t>(assembler.Height()) * kPixelsPerLine);
  for (uint32_t y = 0; y < assembler.Height(); ++y) {
    assembler.Row(channel, y, &pixels[static_cast<size_t>(y) * kPixelsPerLine]);
  }
  return pixels;
}

TEST(ImageLayerOverLink, PacketsThroughFramesGiveThePictureTheyGiveStraight) {
  const TLink link = Send();
  TChannelAssembler received;
  TPacketAssembler packets([&](const TSourcePacket& packet) { received.Add(packet); });
  for (const TVcduBytes& unit : link.units) packets.PushVcdu(unit);
  packets.Finish();
  ASSERT_EQ(received.Lines(), static_cast<size_t>(kScans));
  for (int channel = 1; channel <= 3; ++channel) {
    EXPECT_EQ(received.MissingBlocks(channel), 0u);
    EXPECT_EQ(Channel(received, channel), Channel(link.direct, channel)) << "channel " << channel;
  }
  EXPECT_EQ(received.LineTime(2), 43200000u + 2 * 1333u);
}

// A frame lost in the middle (Reed-Solomon could not mend it) loses the packets it carried:
// their places are black, and every line after the gap is where it belongs.
TEST(ImageLayerOverLink, ALostFrameIsABlackGapAndTheRestStaysInPlace) {
  const TLink link = Send();
  const size_t lost = link.units.size() / 2;
  TChannelAssembler received;
  TPacketAssembler packets([&](const TSourcePacket& packet) { received.Add(packet); });
  for (size_t i = 0; i < link.units.size(); ++i) {
    if (i != lost) packets.PushVcdu(link.units[i]);
  }
  packets.Finish();
  ASSERT_EQ(received.Lines(), static_cast<size_t>(kScans));
  size_t missing = 0;
  std::vector<uint8_t> got(kPixelsPerLine), sent(kPixelsPerLine);
  for (int channel = 1; channel <= 3; ++channel) {
    missing += received.MissingBlocks(channel);
    for (uint32_t y = 0; y < received.Height(); ++y) {
      received.Row(channel, y, got.data());
      link.direct.Row(channel, y, sent.data());
      for (int x = 0; x < kPixelsPerLine; ++x) {
        // Each pixel is as sent, or black where its packet was lost.
        if (got[static_cast<size_t>(x)] != 0) {
          ASSERT_EQ(got[static_cast<size_t>(x)], sent[static_cast<size_t>(x)]);
        }
      }
    }
  }
  // A unit's 882 bytes carry a few packets: they, and the one cut across each edge, are gone.
  EXPECT_GT(missing, 0u);
  EXPECT_LE(missing, 12u * kBlocksPerPacket);
  EXPECT_EQ(received.Counts().dropped_blocks, 0u);
}

}  // namespace
}  // namespace pellmark::lrpt
