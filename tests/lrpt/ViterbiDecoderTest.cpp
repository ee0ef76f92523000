#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LrptSignal.hpp"
#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/ViterbiDecoder.hpp"

namespace pellmark::lrpt {
namespace {

// A block as the downlink frames it: known start state, data, then six bits that end in a
// known state.
struct TBlock {
  std::vector<uint8_t> data;
  std::vector<uint8_t> coded;
  unsigned start_state;
  unsigned end_state;
};

TBlock MakeBlock(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  TBlock b;
  b.data.resize(bytes);
  for (auto& x : b.data) x = static_cast<uint8_t>(rng());
  b.start_state = 0x1D;
  TConvolutionalEncoder encoder;
  encoder.Reset(b.start_state);
  encoder.Encode(b.data, b.coded);
  const unsigned tail = 0b000110;
  const std::vector<uint8_t> tail_coded = EncodeBits(tail, 6, encoder.State());
  b.coded.insert(b.coded.end(), tail_coded.begin(), tail_coded.end());
  b.end_state = tail;
  return b;
}

std::vector<uint8_t> Decode(TViterbiDecoder& viterbi, const TBlock& b, const std::vector<int8_t>& soft) {
  std::vector<uint8_t> out(b.data.size());
  viterbi.Decode(soft, b.data.size() * 8, b.start_state, b.end_state, out);
  return out;
}

size_t BitErrors(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += static_cast<size_t>(__builtin_popcount(a[i] ^ b[i]));
  return n;
}

TEST(ViterbiDecoderTest, CleanAndNoisyBlocksDecodeExactly) {
  TViterbiDecoder viterbi(8160);
  const TBlock b = MakeBlock(1020, 1);
  EXPECT_EQ(Decode(viterbi, b, test::SoftBits(b.coded, 100, 0)), b.data);
  // 4.5 dB Es/N0 is well inside what the code corrects; the same decoder, reused.
  EXPECT_EQ(Decode(viterbi, b, test::SoftBits(b.coded, 4.5, 7)), b.data);
}

// The decoder must use the soft values, not only their signs: with the same noise, hard
// decisions (every value at full weight) leave clearly more errors at a low Es/N0.
TEST(ViterbiDecoderTest, SoftDecisionsBeatHardOnes) {
  TViterbiDecoder viterbi(8160);
  size_t soft_errors = 0, hard_errors = 0;
  for (unsigned seed = 0; seed < 4; ++seed) {
    const TBlock b = MakeBlock(1020, 10 + seed);
    const std::vector<int8_t> soft = test::SoftBits(b.coded, 1.0, seed);
    std::vector<int8_t> hard(soft.size());
    for (size_t i = 0; i < soft.size(); ++i) hard[i] = soft[i] >= 0 ? 127 : -127;
    soft_errors += BitErrors(Decode(viterbi, b, soft), b.data);
    hard_errors += BitErrors(Decode(viterbi, b, hard), b.data);
  }
  EXPECT_LT(soft_errors * 2, hard_errors) << soft_errors << " vs " << hard_errors;
}

// A code pair swapped or a generator's bit inverted decodes to garbage: the decoder really
// takes G1 first and neither inverted (the ambiguity is the frame sync's job).
TEST(ViterbiDecoderTest, WrongPairConventionDoesNotDecode) {
  TViterbiDecoder viterbi(8160);
  const TBlock b = MakeBlock(1020, 2);
  for (const TAmbiguity wrong : {TAmbiguity{true, false, false}, TAmbiguity{false, false, true}}) {
    std::vector<int8_t> soft = test::SoftBits(b.coded, 100, 0, wrong);
    EXPECT_GT(BitErrors(Decode(viterbi, b, soft), b.data), 1000u);
  }
}

TEST(ViterbiDecoderTest, BadSizesAreRefusedWithTheirReason) {
  EXPECT_THROW(TViterbiDecoder(0), std::invalid_argument);
  TViterbiDecoder viterbi(64);
  std::vector<int8_t> soft(2 * (64 + 6));
  std::vector<uint8_t> out(8);
  EXPECT_NO_THROW(viterbi.Decode(soft, 64, 0, 0, out));
  try {
    std::vector<int8_t> short_soft(100);
    viterbi.Decode(short_soft, 64, 0, 0, out);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TViterbiDecoder: 64 bits take 140 soft bits, not 100");
  }
  std::vector<int8_t> long_soft(2 * (65 + 6));
  EXPECT_THROW(viterbi.Decode(long_soft, 65, 0, 0, out), std::invalid_argument);
  std::vector<uint8_t> small(7);
  EXPECT_THROW(viterbi.Decode(soft, 64, 0, 0, small), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::lrpt
