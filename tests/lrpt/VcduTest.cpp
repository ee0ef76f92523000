#include <gtest/gtest.h>

#include "lrpt/Vcdu.hpp"

namespace pellmark::lrpt {
namespace {

// Hand-assembled bytes: version 01, spacecraft 0xC5, channel 5, counter 0x123456, replay,
// insert zone 0xBEEF, pointer 0x2A5 (the five spare bits above it set, as a sender may).
TEST(VcduTest, ParsesEachFieldFromItsBits) {
  TVcduBytes v{};
  const uint8_t head[10] = {0x71, 0x45, 0x12, 0x34, 0x56, 0x80, 0xBE, 0xEF, 0xFA, 0xA5};
  std::copy(std::begin(head), std::end(head), v.begin());
  const TVcduHeader h = ParseVcduHeader(v);
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.spacecraft, 0xC5);
  EXPECT_EQ(h.virtual_channel, 5);
  EXPECT_EQ(h.counter, 0x123456u);
  EXPECT_TRUE(h.replay);
  EXPECT_EQ(h.insert_zone, 0xBEEF);
  EXPECT_EQ(h.first_header_pointer, 0x2A5);

  TVcduBytes written{};
  WriteVcduHeader(h, written);
  EXPECT_EQ(ParseVcduHeader(written), h);
  EXPECT_EQ(written[0], 0x71);
  EXPECT_EQ(written[1], 0x45);
  EXPECT_EQ(written[8], 0x02);  // spare bits written as zero
}

TEST(VcduTest, FieldsThatDoNotFitAreRefused) {
  TVcduBytes v{};
  const auto bad = [&](auto change) {
    TVcduHeader h;
    change(h);
    EXPECT_THROW(WriteVcduHeader(h, v), std::invalid_argument);
  };
  bad([](TVcduHeader& h) { h.version = 4; });
  bad([](TVcduHeader& h) { h.virtual_channel = 64; });
  bad([](TVcduHeader& h) { h.counter = 1u << 24; });
  bad([](TVcduHeader& h) { h.first_header_pointer = 882; });
  TVcduHeader ok;
  ok.first_header_pointer = 881;
  EXPECT_NO_THROW(WriteVcduHeader(ok, v));
}

}  // namespace
}  // namespace pellmark::lrpt
