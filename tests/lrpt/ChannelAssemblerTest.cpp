#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lrpt/ChannelAssembler.hpp"
#include "lrpt/MsuMrImages.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"

namespace pellmark::lrpt {
namespace {

constexpr int kSlots = kBlocksPerLine / kBlocksPerPacket;  // packets per line and channel

struct TPacket {
  uint16_t apid;
  uint16_t count;
  uint32_t milliseconds;
  std::vector<uint8_t> data;
};

// Where a packet of the pass belongs: its line, channel (1..6) and place along the line.
using TPlace = std::tuple<int, int, int>;

// A pass as the satellite sends it: per scan each channel's 14 packets in turn, then one
// telemetry packet, every packet taking the next sequence count (from `first_count`, so that
// the counts wrap). `lost` says which never arrive. `truth` gets the decoded pixels of each
// packet sent.
struct TPass {
  std::vector<int> channels = {1, 2, 3};
  int lines = 5;
  uint16_t first_count = 16370;
  std::function<bool(int line, int channel, int slot)> lost = [](int, int, int) { return false; };

  std::vector<TPacket> packets;
  std::map<TPlace, TPacketPixels> truth;

  TPass& Make() {
    const TBlockEncoder encoder;
    const TBlockDecoder decoder;
    uint32_t count = first_count;
    for (int line = 0; line < lines; ++line) {
      for (int channel : channels) {
        for (int slot = 0; slot < kSlots; ++slot, ++count) {
          TPacketPixels pixels;
          for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < kPacketWidth; ++x) {
              const int column = slot * kPacketWidth + x;
              pixels[static_cast<size_t>(y * kPacketWidth + x)] =
                  static_cast<uint8_t>(30 + (column / 7 + (line * 8 + y) * 3 + channel * 50) % 200);
            }
          }
          TPacket packet{static_cast<uint16_t>(kFirstImageApid + channel - 1),
                         static_cast<uint16_t>(count % kSequenceModulus),
                         36000000u + 1333u * line,
                         {}};
          encoder.Encode(slot * kBlocksPerPacket, 77, pixels, packet.data);
          TDecodedPacket decoded;
          decoder.Decode(packet.data, decoded);
          truth[{line, channel, slot}] = decoded.pixels;
          if (!lost(line, channel, slot)) packets.push_back(std::move(packet));
        }
      }
      if (!lost(line, 0, 0))
        packets.push_back({70, static_cast<uint16_t>(count % kSequenceModulus), 0, {1, 2, 3}});
      ++count;
    }
    return *this;
  }
};

void Feed(TChannelAssembler& assembler, const std::vector<TPacket>& packets) {
  for (const TPacket& p : packets) assembler.Add({p.apid, p.count, p.milliseconds, p.data});
}

// Every row of every channel is the truth where the packet arrived and black where it did not.
void ExpectPicture(const TChannelAssembler& assembler, const TPass& pass, const std::string& what) {
  ASSERT_EQ(assembler.Lines(), static_cast<size_t>(pass.lines)) << what;
  std::vector<uint8_t> row(kPixelsPerLine);
  for (int channel : pass.channels) {
    ASSERT_TRUE(assembler.HasChannel(channel)) << what;
    size_t lost = 0;
    for (int line = 0; line < pass.lines; ++line) {
      for (int y = 0; y < 8; ++y) {
        assembler.Row(channel, static_cast<uint32_t>(line * 8 + y), row.data());
        for (int slot = 0; slot < kSlots; ++slot) {
          const bool gone = pass.lost(line, channel, slot);
          if (y == 0 && gone) ++lost;
          const TPacketPixels& truth = pass.truth.at({line, channel, slot});
          for (int x = 0; x < kPacketWidth; ++x) {
            const int expected = gone ? 0 : truth[static_cast<size_t>(y * kPacketWidth + x)];
            ASSERT_EQ(row[static_cast<size_t>(slot * kPacketWidth + x)], expected)
                << what << ": channel " << channel << " line " << line << " row " << y << " slot " << slot;
          }
        }
      }
    }
    EXPECT_EQ(assembler.MissingBlocks(channel), lost * kBlocksPerPacket) << what << ": channel " << channel;
  }
}

TEST(ChannelAssembler, PlacesEveryPacketAndLeavesLostOnesBlack) {
  const struct {
    const char* name;
    std::vector<int> channels;
    std::function<bool(int, int, int)> lost;
  } cases[] = {
      {"everything received", {1, 2, 3}, [](int, int, int) { return false; }},
      {"single packets lost",
       {1, 2, 3},
       [](int line, int channel, int slot) {
         return (line == 1 && channel == 2 && slot == 5) || (line == 3 && channel == 1 && slot == 13) ||
                (line == 2 && channel == 3 && slot == 0);
       }},
      {"a whole scan lost", {1, 2, 3}, [](int line, int, int) { return line == 2; }},
      {"two scans lost, channel 3's end before them",
       {1, 2, 3},
       [](int line, int channel, int slot) {
         return line == 1 || line == 2 || (line == 0 && channel == 3 && slot > 9);
       }},
      // The first packets of the pass are not the first of a line, nor of the first channel.
      {"the recording starts mid-scan",
       {1, 2, 3},
       [](int line, int channel, int slot) {
         return line == 0 && (channel == 1 || (channel == 2 && slot < 6));
       }},
      {"channel 1 only from the third scan",
       {1, 2, 3},
       [](int line, int channel, int) { return channel == 1 && line < 2; }},
      {"the last channel ends early",
       {1, 2, 3},
       [](int line, int channel, int) { return channel == 3 && line > 2; }},
      {"night channels", {1, 2, 5}, [](int line, int channel, int) { return channel == 1 && line == 4; }},
  };
  for (const auto& c : cases) {
    TPass pass;
    pass.channels = c.channels;
    pass.lost = c.lost;
    pass.Make();
    TChannelAssembler assembler;
    Feed(assembler, pass.packets);
    ExpectPicture(assembler, pass, c.name);
    EXPECT_EQ(assembler.Counts().dropped_blocks, 0u) << c.name;
    const auto telemetry = std::count_if(pass.packets.begin(), pass.packets.end(),
                                         [](const TPacket& p) { return p.apid == 70; });
    EXPECT_EQ(assembler.Counts().other_packets, static_cast<size_t>(telemetry)) << c.name;
  }
}

TEST(ChannelAssembler, LinesCarryTheirPacketsTimes) {
  TPass pass;
  pass.lost = [](int line, int, int) { return line == 1; };
  pass.Make();
  TChannelAssembler assembler;
  Feed(assembler, pass.packets);
  EXPECT_EQ(assembler.LineTime(0), 36000000u);
  EXPECT_EQ(assembler.LineTime(1), std::nullopt);
  EXPECT_EQ(assembler.LineTime(4), 36000000u + 4 * 1333u);
}

// Damaged and impossible packets cost their blocks, counted; the rest of the picture stands.
TEST(ChannelAssembler, BadPacketsAreCountedNotBelieved) {
  TPass pass;
  pass.Make();
  std::vector<TPacket> packets = pass.packets;
  // Packet 3 of the first channel's line 1 cut short, packet 5 given quality 0, packet 7 an MCU
  // number past the line, and a copy of packet 0 arriving again later.
  const size_t line1 = static_cast<size_t>(3 * kSlots + 1);
  packets[line1 + 3].data.resize(packets[line1 + 3].data.size() / 3);
  packets[line1 + 5].data[5] = 0;
  packets[line1 + 7].data[0] = 200;
  packets.insert(packets.begin() + 50, packets[0]);
  TChannelAssembler assembler;
  Feed(assembler, packets);
  const TImageCounts& counts = assembler.Counts();
  EXPECT_EQ(counts.rejected_packets, 2u);
  EXPECT_EQ(counts.damaged_packets, 1u);
  EXPECT_EQ(counts.duplicate_packets, 1u);
  EXPECT_EQ(assembler.Lines(), 5u);
  const size_t cut_blocks = counts.dropped_blocks - 2 * kBlocksPerPacket;
  EXPECT_GT(cut_blocks, 0u);
  EXPECT_LT(cut_blocks, static_cast<size_t>(kBlocksPerPacket));
  EXPECT_EQ(assembler.MissingBlocks(1), counts.dropped_blocks);
  EXPECT_EQ(assembler.MissingBlocks(2), 0u);
  // Packet 7's place is black; its neighbours are as sent.
  std::vector<uint8_t> row(kPixelsPerLine);
  assembler.Row(1, 8, row.data());
  for (int x = 0; x < kPacketWidth; ++x) {
    EXPECT_EQ(row[static_cast<size_t>(7 * kPacketWidth + x)], 0);
    EXPECT_EQ(row[static_cast<size_t>(8 * kPacketWidth + x)],
              pass.truth.at({1, 1, 8})[static_cast<size_t>(x)]);
  }
}

// Packets out of order (a late one from the scan before, two swapped) land where they belong and
// do not move the packets after them.
TEST(ChannelAssembler, PacketsOutOfOrderFindTheirPlace) {
  TPass pass;
  pass.Make();
  std::vector<TPacket> packets = pass.packets;
  const size_t scan = static_cast<size_t>(3 * kSlots + 1);
  std::swap(packets[scan + 2], packets[scan + 5]);
  const TPacket late = packets[scan + 20];
  packets.erase(packets.begin() + static_cast<long>(scan + 20));
  packets.insert(packets.begin() + static_cast<long>(2 * scan + 9), late);
  TChannelAssembler assembler;
  Feed(assembler, packets);
  ExpectPicture(assembler, pass, "out of order");
  EXPECT_EQ(assembler.Counts().duplicate_packets, 0u);
  EXPECT_EQ(assembler.Counts().beyond_limit, 0u);
}

// Counts that jump anywhere cannot make the picture grow past its limit, and a jump of a few
// lines is a black gap of those lines.
TEST(ChannelAssembler, SequenceJumpsAreBoundedGaps) {
  {
    TPass pass;
    pass.lines = 2;
    pass.Make();
    std::vector<TPacket> packets = pass.packets;
    const size_t second = static_cast<size_t>(3 * kSlots + 1);
    for (size_t i = second; i < packets.size(); ++i) {
      packets[i].count =
          static_cast<uint16_t>((packets[i].count + 10 * kMeteorSequencePerLine) % kSequenceModulus);
    }
    TChannelAssembler assembler;
    Feed(assembler, packets);
    EXPECT_EQ(assembler.Lines(), 12u);
    EXPECT_EQ(assembler.MissingBlocks(2), 10u * kBlocksPerLine);
    EXPECT_EQ(assembler.Counts().sequence_jumps, 1u);
  }
  {
    // Random counts on good packets: every one lands somewhere inside the limit or is refused.
    TPass pass;
    pass.lines = 30;
    pass.Make();
    std::mt19937 random(7);
    TChannelAssembler assembler(kMeteorSequencePerLine, 64);
    for (TPacket& p : pass.packets) {
      p.count = static_cast<uint16_t>(random() % kSequenceModulus);
      assembler.Add({p.apid, p.count, p.milliseconds, p.data});
    }
    EXPECT_LE(assembler.Lines(), 64u);
    EXPECT_GT(assembler.Counts().beyond_limit + assembler.Counts().duplicate_packets, 0u);
    std::vector<uint8_t> row(kPixelsPerLine);
    for (int channel = 1; channel <= kChannelCount; ++channel) {
      for (uint32_t y = 0; y < assembler.Height(); ++y) assembler.Row(channel, y, row.data());
    }
  }
}

TEST(ChannelAssembler, RejectsAPeriodShorterThanALine) {
  EXPECT_THROW(TChannelAssembler(13), std::invalid_argument);
}

TEST(MsuMrImages, ChannelsAndCompositeAreWrittenAsReceived) {
  test::TempDir dir;
  TPass pass;
  pass.lost = [](int line, int channel, int slot) { return line == 2 && channel == 2 && slot == 4; };
  pass.Make();
  TChannelAssembler assembler;
  Feed(assembler, pass.packets);
  for (int channel : {1, 2, 3}) {
    const std::string path = (dir / ("channel-" + std::to_string(channel) + ".png")).string();
    WriteChannelPng(assembler, channel, path, platform::TAtomicMode::amReplace);
  }
  ASSERT_EQ(CompositeChannels(assembler), (std::array<int, 3>{1, 2, 3}));
  const std::string composite = (dir / "composite.png").string();
  WriteCompositePng(assembler, {1, 2, 3}, composite, platform::TAtomicMode::amReplace);

  const image::TImage rgb = test::ReadImageFile(composite);
  ASSERT_EQ(rgb.Channels, 3);
  ASSERT_EQ(rgb.Width, kPixelsPerLine);
  ASSERT_EQ(rgb.Height, 40);
  std::vector<uint8_t> row(kPixelsPerLine);
  for (int channel : {1, 2, 3}) {
    const image::TImage grey = test::ReadImageFile(dir / ("channel-" + std::to_string(channel) + ".png"));
    const std::vector<uint8_t> bytes = test::GreyBytes(grey, dir / "grey");
    ASSERT_EQ(grey.Width, kPixelsPerLine);
    ASSERT_EQ(grey.Height, 40);
    for (int y = 0; y < 40; ++y) {
      assembler.Row(channel, static_cast<uint32_t>(y), row.data());
      for (int x = 0; x < kPixelsPerLine; ++x) {
        ASSERT_EQ(bytes[static_cast<size_t>(y * kPixelsPerLine + x)], row[static_cast<size_t>(x)]);
        ASSERT_EQ(rgb.At(x, y, channel - 1), row[static_cast<size_t>(x)]);
      }
    }
  }
  // The lost packet is black in the green plane only.
  EXPECT_EQ(rgb.At(4 * kPacketWidth + 3, 17, 1), 0);
  EXPECT_NE(rgb.At(4 * kPacketWidth + 3, 17, 0), 0);
}

TEST(MsuMrImages, NoCompositeWithoutItsChannels) {
  test::TempDir dir;
  TPass pass;
  pass.channels = {1, 2, 4};
  pass.Make();
  TChannelAssembler assembler;
  Feed(assembler, pass.packets);
  EXPECT_EQ(CompositeChannels(assembler), std::nullopt);
  EXPECT_THROW(WriteChannelPng(assembler, 3, (dir / "c3.png").string(), platform::TAtomicMode::amReplace),
               std::invalid_argument);
  EXPECT_THROW(
      WriteCompositePng(assembler, {1, 2, 3}, (dir / "rgb.png").string(), platform::TAtomicMode::amReplace),
      std::invalid_argument);
  EXPECT_TRUE(test::FolderNames(dir.Path()).empty());
  TChannelAssembler empty;
  EXPECT_THROW(WriteChannelPng(empty, 1, (dir / "c1.png").string(), platform::TAtomicMode::amReplace),
               std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::lrpt
