#include <gtest/gtest.h>

#include <vector>

#include "lrpt/Randomiser.hpp"

namespace pellmark::lrpt {
namespace {

// The sequence's published start: 1111 1111 0100 1000 0000 1110 1100 0000 ...
TEST(RandomiserTest, SequenceStartsAsPublishedAndRepeatsEvery255Bits) {
  const auto& seq = RandomiserSequence();
  const std::vector<uint8_t> start = {0xFF, 0x48, 0x0E, 0xC0, 0x9A, 0x0D, 0x70, 0xBC};
  EXPECT_EQ(std::vector<uint8_t>(seq.begin(), seq.begin() + 8), start);
  auto bit = [&](size_t n) { return (seq[n / 8] >> (7 - n % 8)) & 1; };
  for (size_t n = 0; n + 255 < seq.size() * 8; ++n) ASSERT_EQ(bit(n), bit(n + 255)) << n;
  // Not a shorter period: a maximal sequence of degree 8 has 128 ones in each period.
  int ones = 0;
  for (size_t n = 0; n < 255; ++n) ones += bit(n);
  EXPECT_EQ(ones, 128);
}

TEST(RandomiserTest, TwiceIsIdentityAndOnceChangesTheUnit) {
  std::vector<uint8_t> data(1020);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  auto copy = data;
  Randomise(copy);
  EXPECT_NE(copy, data);
  Randomise(copy);
  EXPECT_EQ(copy, data);
  std::vector<uint8_t> too_long(1021);
  EXPECT_THROW(Randomise(too_long), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::lrpt
