#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "lrpt/ReedSolomon.hpp"

namespace pellmark::lrpt {
namespace {

std::array<uint8_t, kVcduBytes> RandomData(unsigned seed) {
  std::mt19937 rng(seed);
  std::array<uint8_t, kVcduBytes> data{};
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

std::array<uint8_t, kCodedBlockBytes> Encoded(const std::array<uint8_t, kVcduBytes>& data) {
  std::array<uint8_t, kCodedBlockBytes> block{};
  EncodeReedSolomon(data, block);
  return block;
}

TEST(ReedSolomonTest, DataComesFirstAndParityIsNotTrivial) {
  const auto data = RandomData(1);
  const auto block = Encoded(data);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
  EXPECT_NE(std::count(block.begin() + kVcduBytes, block.end(), 0), 128);
  auto copy = block;
  const TRsResult rs = DecodeReedSolomon(copy);
  EXPECT_TRUE(rs.ok);
  EXPECT_EQ(rs.corrected, 0);
  EXPECT_EQ(copy, block);
}

// Errors placed per codeword (byte i belongs to codeword i mod 4): up to 16 in each is
// corrected and counted; 17 in one fails that codeword and so the block.
struct TErrorCase {
  const char* name;
  std::array<int, 4> per_codeword;
  bool ok;
  int corrected;
};

class ReedSolomonErrors : public testing::TestWithParam<TErrorCase> {};

TEST_P(ReedSolomonErrors, CorrectsUpTo16PerCodeword) {
  const TErrorCase& c = GetParam();
  const auto data = RandomData(2);
  const auto block = Encoded(data);
  auto received = block;
  for (size_t cw = 0; cw < 4; ++cw)
    for (int e = 0; e < c.per_codeword[cw]; ++e)
      received[(static_cast<size_t>(e) * 13 % 255) * 4 + cw] ^= 0xA5;
  const TRsResult rs = DecodeReedSolomon(received);
  EXPECT_EQ(rs.ok, c.ok);
  EXPECT_EQ(rs.corrected, c.corrected);
  if (c.ok) {
    EXPECT_EQ(received, block);
  } else {
    EXPECT_EQ(rs.failed_codewords, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReedSolomonErrors,
                         testing::Values(TErrorCase{"one", {1, 0, 0, 0}, true, 1},
                                         TErrorCase{"sixteen_each", {16, 16, 16, 16}, true, 64},
                                         TErrorCase{"mixed", {3, 0, 16, 7}, true, 26},
                                         TErrorCase{"seventeen_in_last", {0, 0, 0, 17}, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Interleaving spreads a burst: 64 consecutive bad bytes are 16 per codeword.
TEST(ReedSolomonTest, Burst64BytesIsCorrectedAnd65IsNot) {
  const auto block = Encoded(RandomData(3));
  auto burst = block;
  for (size_t i = 100; i < 164; ++i) burst[i] = static_cast<uint8_t>(~burst[i]);
  EXPECT_TRUE(DecodeReedSolomon(burst).ok);
  EXPECT_EQ(burst, block);
  auto longer = block;
  for (size_t i = 100; i < 165; ++i) longer[i] = static_cast<uint8_t>(~longer[i]);
  EXPECT_FALSE(DecodeReedSolomon(longer).ok);
}

}  // namespace
}  // namespace pellmark::lrpt
