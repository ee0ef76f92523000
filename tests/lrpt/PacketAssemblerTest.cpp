#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lrpt/PacketAssembler.hpp"
#include "lrpt/PacketFramer.hpp"

namespace pellmark::lrpt {
namespace {

TSourcePacket Packet(uint16_t apid, uint16_t count, size_t data_bytes, bool timed = true) {
  TSourcePacket p;
  p.virtual_channel = 5;
  p.apid = apid;
  p.sequence_count = count;
  if (timed) p.time = TPacketTime{static_cast<uint16_t>(20000 + count), 3600000u + count, 17};
  p.data.resize(data_bytes);
  for (size_t i = 0; i < data_bytes; ++i) p.data[i] = static_cast<uint8_t>(i * 31 + count);
  return p;
}

// Packets through the framer into units, and the units (possibly altered) back.
struct TLink {
  std::vector<TVcduBytes> units;
  std::vector<TSourcePacket> out;

  void Frame(const std::vector<TSourcePacket>& packets, uint32_t first_counter = 0) {
    TPacketFramer framer(
        0x9E, 5, [&](const TVcduBytes& u) { units.push_back(u); }, first_counter);
    for (const auto& p : packets) framer.PushPacket(p);
    framer.Flush();
  }
  TAssemblerCounts Assemble(size_t max_packet_bytes = kMaxPacketBytes) {
    TPacketAssembler assembler([&](const TSourcePacket& p) { out.push_back(p); }, max_packet_bytes);
    for (const auto& u : units) assembler.PushVcdu(u);
    assembler.Finish();
    return assembler.Counts();
  }
};

// Sizes chosen for the boundaries: a packet ending exactly at a unit's end (the next unit's
// pointer is 0), one spanning three units, tiny ones, one whose header is cut by a unit's
// end, and the flush's idle packet running into one more unit.
TEST(PacketAssemblerTest, PacketsComeBackWholeAcrossUnitBoundaries) {
  std::vector<TSourcePacket> in;
  in.push_back(Packet(64, 0, kPacketZoneBytes - 6 - 8));  // exactly one zone
  in.push_back(Packet(65, 1, 2000));                      // spans three units
  in.push_back(Packet(66, 2, 1, false));
  for (uint16_t i = 3; i < 40; ++i) in.push_back(Packet(static_cast<uint16_t>(64 + i % 3), i, 57 + i * 11));
  TLink link;
  link.Frame(in);
  EXPECT_EQ(ParseVcduHeader(link.units[1]).first_header_pointer, 0);
  EXPECT_EQ(ParseVcduHeader(link.units[2]).first_header_pointer, kNoPacketHeader);
  const TAssemblerCounts counts = link.Assemble();
  EXPECT_EQ(link.out, in);
  EXPECT_EQ(counts.packets, in.size());
  EXPECT_EQ(counts.rejected_packets, 0u);
  EXPECT_EQ(counts.dropped_partial, 0u);
  EXPECT_EQ(counts.idle_packets, 1u);
}

TEST(PacketAssemblerTest, EveryHeaderCutPositionAtAUnitEndReassembles) {
  // A first packet whose length puts the second one's header k bytes before the unit's end.
  for (size_t k = 1; k <= 6; ++k) {
    const std::vector<TSourcePacket> in = {Packet(64, 0, kPacketZoneBytes - 6 - 8 - k), Packet(64, 1, 300)};
    TLink link;
    link.Frame(in);
    link.Assemble();
    EXPECT_EQ(link.out, in) << k;
  }
}

// A lost unit (one that failed Reed-Solomon never reaches the assembler) cuts the packet
// that spanned it; reading resumes at the next header pointer, and the counter wrapping
// from 2^24-1 to 0 is no gap.
TEST(PacketAssemblerTest, LostUnitDropsThePacketSpanningItAndResumes) {
  std::vector<TSourcePacket> in;
  for (uint16_t i = 0; i < 12; ++i) in.push_back(Packet(64, i, 500));
  TLink link;
  link.Frame(in, kVcduCounterModulus - 2);
  ASSERT_GE(link.units.size(), 7u);
  link.units.erase(link.units.begin() + 3);
  const TAssemblerCounts counts = link.Assemble();
  EXPECT_EQ(counts.counter_gaps, 1u);
  EXPECT_EQ(counts.dropped_partial, 1u);
  // Packets of 514 bytes: 0..4 lie in units 0..2; 5 spans into the lost unit 3 and 6 starts
  // in it; 7 is the first whose header unit 4 points at.
  std::vector<TSourcePacket> expected(in.begin(), in.begin() + 5);
  expected.insert(expected.end(), in.begin() + 7, in.end());
  EXPECT_EQ(link.out, expected);
}

// Lengths that lie, in a table: the lying packet is rejected, the others come back.
struct TLieCase {
  const char* name;
  int delta;  // added to the 16-bit length field of packet 1
};

class PacketAssemblerLies : public testing::TestWithParam<TLieCase> {};

TEST_P(PacketAssemblerLies, LyingPacketIsRejectedAndTheRestSurvive) {
  std::vector<TSourcePacket> in;
  for (uint16_t i = 0; i < 8; ++i) in.push_back(Packet(64, i, 400));
  TLink link;
  link.Frame(in);
  // Packet 1 starts at 414 in unit 0 (packet 0 is 414 bytes); its length field is at 418.
  uint8_t* field = &link.units[0][kVcduHeaderBytes + 414 + 4];
  const int length = ((field[0] << 8) | field[1]) + GetParam().delta;
  field[0] = static_cast<uint8_t>(length >> 8);
  field[1] = static_cast<uint8_t>(length);
  const TAssemblerCounts counts = link.Assemble();
  EXPECT_GE(counts.rejected_packets, 1u);
  EXPECT_EQ(link.out.front(), in[0]);
  EXPECT_EQ(link.out.back(), in.back());
  for (const auto& p : link.out) EXPECT_NE(p.sequence_count, 1) << "the lying packet was handed on";
}

INSTANTIATE_TEST_SUITE_P(Table, PacketAssemblerLies,
                         testing::Values(TLieCase{"longer", 40}, TLieCase{"shorter", -40},
                                         TLieCase{"much_longer", 30000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketAssemblerTest, OversizeHeadersBadPointersAndForeignUnitsAreCountedNotFollowed) {
  std::vector<TSourcePacket> in;
  for (uint16_t i = 0; i < 6; ++i) in.push_back(Packet(64, i, 1500));
  TLink link;
  link.Frame(in);
  // The limit below every packet's size: each is refused at its header, none is buffered.
  const TAssemblerCounts small = link.Assemble(1000);
  EXPECT_TRUE(link.out.empty());
  EXPECT_EQ(small.rejected_packets, in.size());

  TLink bad;
  bad.Frame(in);
  bad.units[0][8] = 0x03;  // pointer 0x3FF: inside 11 bits, outside the 882-byte zone
  bad.units[0][9] = 0xFF;
  bad.units[1][0] = static_cast<uint8_t>(bad.units[1][0] ^ 0xC0);  // version 10
  const TAssemblerCounts counts = bad.Assemble();
  EXPECT_EQ(counts.foreign_units, 1u);
  EXPECT_GE(counts.rejected_packets, 1u);
  EXPECT_EQ(bad.out.back(), in.back());
}

TEST(PacketAssemblerTest, FillUnitsAreSkipped) {
  TLink link;
  link.units.push_back(FillVcdu(0x9E, 7));
  EXPECT_EQ(ParseVcduHeader(link.units[0]).virtual_channel, kFillVirtualChannel);
  const TAssemblerCounts counts = link.Assemble();
  EXPECT_EQ(counts.fill_units, 1u);
  EXPECT_TRUE(link.out.empty());
  EXPECT_THROW(TPacketAssembler([](const TSourcePacket&) {}, 6), std::invalid_argument);
  EXPECT_THROW(TPacketFramer(0, 63, [](const TVcduBytes&) {}), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::lrpt
