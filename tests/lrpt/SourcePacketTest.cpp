#include <gtest/gtest.h>

#include "lrpt/SourcePacket.hpp"

namespace pellmark::lrpt {
namespace {

// A hand-assembled packet: APID 70 with a secondary header, flags 11, count 0x1234, a data
// field of 8 time bytes (day 0x0102, ms 0x03040506, us 0x0708) and 3 bytes.
TEST(SourcePacketTest, SerialisesAndParsesTheHeaderAndTimeStampBits) {
  const std::vector<uint8_t> bytes = {0x08, 0x46, 0xD2, 0x34, 0x00, 0x0A, 0x01, 0x02, 0x03,
                                      0x04, 0x05, 0x06, 0x07, 0x08, 0xAA, 0xBB, 0xCC};
  TSourcePacket p;
  p.apid = 70;
  p.sequence_flags = 3;
  p.sequence_count = 0x1234;
  p.time = TPacketTime{0x0102, 0x03040506, 0x0708};
  p.data = {0xAA, 0xBB, 0xCC};
  EXPECT_EQ(SerialisePacket(p), bytes);
  const auto parsed = ParsePacket(bytes, 0);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, p);
  const TPrimaryHeader h = ParsePrimaryHeader(std::span(bytes).first<6>());
  EXPECT_EQ(h.total_bytes, bytes.size());
  EXPECT_TRUE(h.secondary_header);
}

TEST(SourcePacketTest, MalformedBytesAreNoPacket) {
  TSourcePacket p;
  p.apid = 5;
  p.data = {1, 2, 3};
  const std::vector<uint8_t> good = SerialisePacket(p);
  ASSERT_TRUE(ParsePacket(good, 0));
  auto version = good;
  version[0] |= 0x20;
  EXPECT_FALSE(ParsePacket(version, 0));
  EXPECT_FALSE(ParsePacket(std::span(good).first(good.size() - 1), 0));  // length says more
  auto time_cut = good;
  time_cut[0] |= 0x08;  // claims a time stamp the 3-byte field cannot hold
  EXPECT_FALSE(ParsePacket(time_cut, 0));
  EXPECT_FALSE(ParsePacket(std::span(good).first(4), 0));
}

TEST(SourcePacketTest, FieldsThatDoNotFitAreRefused) {
  const auto bad = [](auto change) {
    TSourcePacket p;
    p.data = {1};
    change(p);
    EXPECT_THROW(SerialisePacket(p), std::invalid_argument);
  };
  bad([](TSourcePacket& p) { p.apid = 0x800; });
  bad([](TSourcePacket& p) { p.sequence_count = 0x4000; });
  bad([](TSourcePacket& p) { p.sequence_flags = 4; });
  bad([](TSourcePacket& p) { p.data.clear(); });
  bad([](TSourcePacket& p) { p.data.assign(65537, 0); });
  TSourcePacket biggest;
  biggest.data.assign(65536, 0);
  EXPECT_EQ(SerialisePacket(biggest).size(), kMaxPacketBytes);
}

}  // namespace
}  // namespace pellmark::lrpt
