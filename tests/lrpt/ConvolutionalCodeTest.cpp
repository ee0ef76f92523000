#include <gtest/gtest.h>

#include <vector>

#include "lrpt/ConvolutionalCode.hpp"

namespace pellmark::lrpt {
namespace {

// A single 1 from the zero state: G1 then G2 for seven steps spell the generators 171 and
// 133 (octal) coefficient by coefficient, the current input's coefficient first.
TEST(ConvolutionalCodeTest, ImpulseResponseIsTheGenerators) {
  const std::vector<uint8_t> coded = EncodeBits(0b1000000, 7, 0);
  const std::vector<uint8_t> g1 = {1, 1, 1, 1, 0, 0, 1};  // 171
  const std::vector<uint8_t> g2 = {1, 0, 1, 1, 0, 1, 1};  // 133
  ASSERT_EQ(coded.size(), 14u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(coded[2 * i], g1[i]) << i;
    EXPECT_EQ(coded[2 * i + 1], g2[i]) << i;
  }
}

TEST(ConvolutionalCodeTest, StreamEncoderCarriesStateAcrossCallsAndEndsInTheLastSixBits) {
  const std::vector<uint8_t> bytes = {0x1A, 0xCF, 0xFC, 0x1D, 0x55};
  TConvolutionalEncoder whole;
  std::vector<uint8_t> once;
  whole.Encode(bytes, once);
  TConvolutionalEncoder split;
  std::vector<uint8_t> pieces;
  split.Encode(std::span(bytes).first(3), pieces);
  split.Encode(std::span(bytes).subspan(3), pieces);
  EXPECT_EQ(once, pieces);
  EXPECT_EQ(once.size(), bytes.size() * 16);
  EXPECT_EQ(whole.State(), 0x55u & kStateMask);
  // The same bits through the bit encoder from the same state.
  EXPECT_EQ(EncodeBits(0x1ACFFC1Du, 32, 0), std::vector<uint8_t>(once.begin(), once.begin() + 64));
}

}  // namespace
}  // namespace pellmark::lrpt
