#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LrptSignal.hpp"
#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/Interleaving.hpp"
#include "lrpt/PacketFramer.hpp"

namespace pellmark::lrpt {
namespace {

std::vector<uint8_t> RandomBits(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bits(n);
  for (auto& b : bits) b = static_cast<uint8_t>(rng() & 1);
  return bits;
}

// Interleaver then deinterleaver is a pure delay of branches * (branches - 1) * depth bits,
// for the downlink's sizes and for small ones, however the stream is cut.
TEST(InterleavingTest, PairIsAPureDelay) {
  for (const auto& [branches, depth] : {std::pair<size_t, size_t>{36, 2048}, {3, 1}, {5, 7}}) {
    TConvolutionalInterleaver<uint8_t> tx(branches, depth, false), rx(branches, depth, true);
    const size_t latency = tx.Latency();
    EXPECT_EQ(latency, branches * (branches - 1) * depth);
    const std::vector<uint8_t> in = RandomBits(latency + 5000, 1);
    std::vector<uint8_t> mid(in.size()), out(in.size());
    for (size_t at = 0; at < in.size(); at += 1001) {
      const size_t n = std::min<size_t>(1001, in.size() - at);
      tx.Process(std::span(in).subspan(at, n), std::span(mid).subspan(at, n));
    }
    rx.Process(mid, out);
    EXPECT_TRUE(std::equal(in.begin(), in.end() - static_cast<std::ptrdiff_t>(latency),
                           out.begin() + static_cast<std::ptrdiff_t>(latency)))
        << branches << "x" << depth;
    EXPECT_NE(mid, in);
  }
  EXPECT_THROW(TConvolutionalInterleaver<uint8_t>(1, 5, false), std::invalid_argument);
  EXPECT_THROW(TConvolutionalInterleaver<uint8_t>(36, 0, true), std::invalid_argument);
}

// What the interleaver is for: 36 consecutive bits lost on the air land at least
// 36 * 2048 - 1 bits apart in the coded stream, where the Viterbi decoder corrects them one
// by one.
TEST(InterleavingTest, BurstOnTheAirIsSpreadOut) {
  TConvolutionalInterleaver<uint8_t> rx(kInterleaveBranches, kInterleaveDepth, true);
  std::vector<uint8_t> air(3 * rx.Latency(), 0), coded(air.size());
  const size_t burst_at = rx.Latency() + 12345;
  for (size_t i = 0; i < kInterleaveBranches; ++i) air[burst_at + i] = 1;
  rx.Process(air, coded);
  std::vector<size_t> hits;
  for (size_t i = 0; i < coded.size(); ++i)
    if (coded[i]) hits.push_back(i);
  ASSERT_EQ(hits.size(), kInterleaveBranches);
  for (size_t i = 1; i < hits.size(); ++i)
    EXPECT_GE(hits[i] - hits[i - 1], kInterleaveBranches * kInterleaveDepth - 1);
}

// The 80 ksymbol/s mode end to end: units coded, interleaved and framed with unique words,
// turned into soft bits under an ambiguity (and noise), found, deinterleaved and decoded. The
// sender has been sending before (random bits fill its interleaver) and goes on after (random
// bits push the last units out), as a satellite in the middle of a pass does.
struct TModeCase {
  const char* name;
  TAmbiguity ambiguity;
  size_t lead;
  double esn0_db;
};

class InterleavedMode : public testing::TestWithParam<TModeCase> {};

TEST_P(InterleavedMode, UnitsComeBackExactlyAfterTheDelay) {
  const TModeCase& c = GetParam();
  std::mt19937 rng(2);
  std::vector<TVcduBytes> units;
  TPacketFramer framer(0x9E, 5, [&](const TVcduBytes& u) { units.push_back(u); });
  while (units.size() < 12) {
    TSourcePacket p;
    p.apid = 64;
    p.data.resize(900);
    for (auto& b : p.data) b = static_cast<uint8_t>(rng());
    framer.PushPacket(p);
  }
  TConvolutionalEncoder encoder;
  std::vector<uint8_t> coded;
  for (const auto& u : units) encoder.Encode(EncodeCadu(u), coded);
  const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
  encoder.Encode(marker, coded);
  const size_t latency = kInterleaveBranches * (kInterleaveBranches - 1) * kInterleaveDepth;
  const std::vector<uint8_t> before = RandomBits(latency, 7), after = RandomBits(latency + 720, 8);
  TInterleavedFramer tx;
  std::vector<uint8_t> air;
  tx.Push(before, air);
  tx.Push(coded, air);
  tx.Push(after, air);
  std::vector<int8_t> soft = test::SoftBits(air, c.esn0_db, 3, c.ambiguity);
  soft.insert(soft.begin(), c.lead, int8_t{5});

  TUniqueWordDeframer rx;
  std::vector<int8_t> deinterleaved;
  for (size_t at = 0; at < soft.size(); at += 50000)
    rx.Push(std::span(soft).subspan(at, std::min<size_t>(50000, soft.size() - at)), deinterleaved);
  EXPECT_EQ(rx.Counts().locks, 1u);
  EXPECT_EQ(rx.Counts().lock_losses, 0u);
  EXPECT_EQ(rx.Ambiguity(), c.ambiguity);
  std::vector<TVcduBytes> decoded;
  TFrameDecoder decoder([&](const TDecodedUnit& u) {
    if (u.rs_ok) decoded.push_back(u.vcdu);
  });
  decoder.Push(deinterleaved);
  decoder.Finish();
  EXPECT_EQ(decoded, units);
}

INSTANTIATE_TEST_SUITE_P(Table, InterleavedMode,
                         testing::Values(TModeCase{"clean", {false, false, false}, 0, 100},
                                         TModeCase{"rotated_90_offset", {true, true, false}, 37, 100},
                                         TModeCase{"conjugate_noisy", {false, false, true}, 1000, 4.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellmark::lrpt
