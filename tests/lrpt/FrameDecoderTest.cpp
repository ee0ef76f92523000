#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LrptSignal.hpp"
#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/FrameDecoder.hpp"
#include "lrpt/PacketAssembler.hpp"
#include "lrpt/PacketFramer.hpp"

namespace pellmark::lrpt {
namespace {

// The sending side: packets of three APIDs with time stamps, framed on channel 5 with a fill
// unit now and then, coded as one continuous stream, followed by one more sync marker (the
// start of the unit that would come next) so that the last unit has its tail.
struct TTransmission {
  std::vector<TSourcePacket> packets;
  std::vector<TVcduBytes> units;
  std::vector<uint8_t> coded;
};

TTransmission Transmit(size_t packet_count, unsigned seed, bool trailing_marker = true) {
  std::mt19937 rng(seed);
  TTransmission t;
  TPacketFramer framer(0x9E, 5, [&](const TVcduBytes& u) {
    t.units.push_back(u);
    if (t.units.size() % 5 == 0) t.units.push_back(FillVcdu(0x9E, static_cast<uint32_t>(t.units.size())));
  });
  for (size_t i = 0; i < packet_count; ++i) {
    TSourcePacket p;
    p.virtual_channel = 5;
    p.apid = static_cast<uint16_t>(64 + i % 3);
    p.sequence_count = static_cast<uint16_t>(i);
    p.time = TPacketTime{24000, static_cast<uint32_t>(43200000 + 100 * i), 0};
    p.data.resize(100 + rng() % 1500);
    for (auto& b : p.data) b = static_cast<uint8_t>(rng());
    t.packets.push_back(p);
    framer.PushPacket(p);
  }
  framer.Flush();
  TConvolutionalEncoder encoder;
  for (const auto& u : t.units) {
    const TCaduBytes cadu = EncodeCadu(u);
    encoder.Encode(cadu, t.coded);
  }
  if (trailing_marker) {
    const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
    encoder.Encode(marker, t.coded);
  }
  return t;
}

// The receiving side: soft bits through the frame decoder and the assembler.
struct TReception {
  std::vector<TDecodedUnit> units;
  std::vector<TSourcePacket> packets;
  TFrameCounts frames;
  TAssemblerCounts assembly;
};

TReception Receive(const std::vector<int8_t>& soft, size_t chunk = 65536) {
  TReception r;
  TPacketAssembler assembler([&](const TSourcePacket& p) { r.packets.push_back(p); });
  TFrameDecoder decoder([&](const TDecodedUnit& u) {
    r.units.push_back(u);
    if (u.rs_ok) assembler.PushVcdu(u.vcdu);
  });
  for (size_t i = 0; i < soft.size(); i += chunk)
    decoder.Push(std::span(soft).subspan(i, std::min(chunk, soft.size() - i)));
  decoder.Finish();
  assembler.Finish();
  r.frames = decoder.Counts();
  r.assembly = assembler.Counts();
  return r;
}

std::vector<int8_t> WithLeadingNoise(std::vector<int8_t> soft, size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int8_t> lead(count);
  for (auto& s : lead) s = static_cast<int8_t>(static_cast<int>(rng() % 255) - 127);
  soft.insert(soft.begin(), lead.begin(), lead.end());
  return soft;
}

struct TAmbiguityCase {
  const char* name;
  TAmbiguity ambiguity;
  size_t lead;  // soft bits of noise before the first marker: odd ones shift the pairing
  double esn0_db;
};

class FrameDecoderRoundTrip : public testing::TestWithParam<TAmbiguityCase> {};

// Every ambiguity the demodulator may leave (four rotations, each with or without the
// conjugate), at any soft-bit offset, clean and at 4 dB Es/N0: the packets come back bit for
// bit, the ambiguity is the one applied, and the units' positions are where they were sent.
TEST_P(FrameDecoderRoundTrip, PacketsComeBackBitExact) {
  const TAmbiguityCase& c = GetParam();
  const TTransmission t = Transmit(60, 1);
  const auto soft = WithLeadingNoise(test::SoftBits(t.coded, c.esn0_db, 3, c.ambiguity), c.lead, 4);
  const TReception r = Receive(soft);
  EXPECT_EQ(r.frames.locks, 1u);
  EXPECT_EQ(r.frames.uncorrectable, 0u);
  ASSERT_EQ(r.units.size(), t.units.size());
  for (size_t i = 0; i < r.units.size(); ++i) {
    EXPECT_EQ(r.units[i].vcdu, t.units[i]) << i;
    EXPECT_EQ(r.units[i].position, c.lead + i * kCaduCodedBits);
    EXPECT_EQ(r.units[i].ambiguity, c.ambiguity);
  }
  EXPECT_EQ(r.packets, t.packets);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameDecoderRoundTrip,
                         testing::Values(TAmbiguityCase{"none", {false, false, false}, 0, 100},
                                         TAmbiguityCase{"rotated_180", {false, true, true}, 1000, 100},
                                         TAmbiguityCase{"rotated_90", {true, true, false}, 2, 100},
                                         TAmbiguityCase{"rotated_270", {true, false, true}, 77, 100},
                                         TAmbiguityCase{"conjugate", {false, false, true}, 5, 100},
                                         TAmbiguityCase{"conjugate_90", {true, false, false}, 12345, 100},
                                         TAmbiguityCase{"conjugate_180", {false, true, false}, 64, 100},
                                         TAmbiguityCase{"conjugate_270", {true, true, true}, 3, 100},
                                         TAmbiguityCase{"noisy", {false, false, false}, 10, 4.0},
                                         TAmbiguityCase{"noisy_rotated", {true, false, true}, 11, 4.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// However the input is cut, the same units come out (state carries over between pushes).
TEST(FrameDecoderTest, BlockSplitDoesNotChangeTheOutput) {
  const TTransmission t = Transmit(30, 2);
  const auto soft = WithLeadingNoise(test::SoftBits(t.coded, 5.0, 5), 333, 6);
  const TReception whole = Receive(soft, soft.size());
  for (const size_t chunk : {size_t{1} << 20, size_t{16384}, size_t{1001}, size_t{63}}) {
    const TReception cut = Receive(soft, chunk);
    ASSERT_EQ(cut.units.size(), whole.units.size()) << chunk;
    for (size_t i = 0; i < cut.units.size(); ++i) {
      EXPECT_EQ(cut.units[i].vcdu, whole.units[i].vcdu) << chunk;
      EXPECT_EQ(cut.units[i].position, whole.units[i].position) << chunk;
    }
    EXPECT_EQ(cut.packets, whole.packets) << chunk;
  }
}

// A burst of wrong soft bits in one unit: Reed-Solomon corrects it and counts the bytes. A
// longer burst in another unit makes that one uncorrectable: it is counted, the lock holds,
// and only the packets that touched it are lost.
TEST(FrameDecoderTest, ReedSolomonCorrectionsAndFailuresAreCounted) {
  const TTransmission t = Transmit(60, 3);
  auto soft = test::SoftBits(t.coded, 100, 0);
  const auto flip = [&](size_t unit, size_t from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      int8_t& s = soft[unit * kCaduCodedBits + from + i];
      s = static_cast<int8_t>(-s);
    }
  };
  flip(2, 3000, 160);   // about 80 data bits: a burst of some ten bytes
  flip(6, 5000, 4000);  // some 250 bytes: far beyond 64
  const TReception r = Receive(soft);
  EXPECT_EQ(r.frames.locks, 1u);
  EXPECT_EQ(r.frames.uncorrectable, 1u);
  EXPECT_EQ(r.frames.corrected, 1u);
  EXPECT_GE(r.frames.bytes_corrected, 8u);
  EXPECT_LE(r.frames.bytes_corrected, 64u);
  ASSERT_EQ(r.units.size(), t.units.size());
  EXPECT_TRUE(r.units[2].rs_ok);
  EXPECT_EQ(r.units[2].vcdu, t.units[2]);
  EXPECT_FALSE(r.units[6].rs_ok);
  EXPECT_EQ(r.frames.clean, t.units.size() - 2);
  EXPECT_GE(r.assembly.dropped_partial + r.assembly.counter_gaps, 1u);
  EXPECT_LT(r.packets.size(), t.packets.size());
  for (const auto& p : r.packets) EXPECT_EQ(p, t.packets[p.sequence_count]);
}

// Input that is not this downlink, or that ends early, gives no unit or fewer, never a crash.
TEST(FrameDecoderTest, NoiseTruncationAndAMissingLastTail) {
  std::mt19937 rng(9);
  std::vector<int8_t> noise(20 * kCaduCodedBits);
  for (auto& s : noise) s = static_cast<int8_t>(static_cast<int>(rng() % 256) - 128);
  const TReception from_noise = Receive(noise);
  EXPECT_TRUE(from_noise.units.empty());
  EXPECT_EQ(from_noise.frames.locks, 0u);

  const TTransmission t = Transmit(20, 4);
  auto soft = test::SoftBits(t.coded, 100, 0);
  // Cut in the middle of unit 3: three whole units, one counted as truncated.
  std::vector<int8_t> cut(soft.begin(), soft.begin() + 3 * kCaduCodedBits + 5000);
  const TReception truncated = Receive(cut);
  ASSERT_EQ(truncated.units.size(), 3u);
  EXPECT_EQ(truncated.frames.truncated, 1u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(truncated.units[i].vcdu, t.units[i]);

  // A transmission that simply stops after its last unit: that unit still decodes.
  const TTransmission bare = Transmit(20, 5, false);
  const TReception ends = Receive(test::SoftBits(bare.coded, 100, 0));
  ASSERT_EQ(ends.units.size(), bare.units.size());
  EXPECT_TRUE(ends.units.back().rs_ok);
  EXPECT_EQ(ends.packets, bare.packets);
}

// A demodulator slip of one QPSK symbol between two units is followed without losing lock.
TEST(FrameDecoderTest, SmallSlipIsFollowed) {
  const TTransmission t = Transmit(40, 6);
  auto soft = test::SoftBits(t.coded, 100, 0);
  soft.erase(soft.begin() + 4 * kCaduCodedBits + 100, soft.begin() + 4 * kCaduCodedBits + 102);
  const TReception r = Receive(soft);
  EXPECT_EQ(r.frames.locks, 1u);
  EXPECT_EQ(r.frames.lock_losses, 0u);
  ASSERT_EQ(r.units.size(), t.units.size());
  EXPECT_EQ(r.units[5].position, 5 * kCaduCodedBits - 2);
  EXPECT_EQ(r.units[5].vcdu, t.units[5]);
}

// A dropout while locked: the demodulator gives 0 (nothing known) for several units. The
// decoder must not make up units there: decoded, such a stretch is one constant bit pattern,
// and one of those derandomises to something Reed-Solomon accepts.
TEST(FrameDecoderTest, DropoutGivesNoUnitThatPasses) {
  const TTransmission t = Transmit(60, 7);
  auto soft = test::SoftBits(t.coded, 100, 0);
  std::fill(soft.begin() + 3 * kCaduCodedBits, soft.begin() + 6 * kCaduCodedBits, int8_t{0});
  const TReception r = Receive(soft);
  for (const auto& u : r.units) {
    if (!u.rs_ok) continue;
    EXPECT_NE(std::find(t.units.begin(), t.units.end(), u.vcdu), t.units.end()) << u.position;
  }
  EXPECT_EQ(r.frames.blank, 3u);
  EXPECT_EQ(r.units.size(), t.units.size() - 3);
}

// Fill units, as the downlink sends when it has nothing else, differ only in their counters,
// so whatever chance match with the marker their coded bits hold comes back one unit later,
// just as the marker does. With the first marker lost (the demodulator's pull-in), the
// decoder meets such a match first; its units all fail Reed-Solomon, and it must leave it for
// the real markers rather than keep it for the whole run.
TEST(FrameDecoderTest, AChanceMatchInRepeatedFillUnitsDoesNotHoldTheLock) {
  std::vector<uint8_t> coded;
  TConvolutionalEncoder encoder;
  constexpr size_t kUnits = 16;
  for (uint32_t k = 0; k < kUnits; ++k) encoder.Encode(EncodeCadu(FillVcdu(0, k)), coded);
  const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
  encoder.Encode(marker, coded);
  for (const double esn0 : {100.0, 5.0}) {
    SCOPED_TRACE(esn0);
    auto soft = test::SoftBits(coded, esn0, 3, TAmbiguity{true, true, false});
    std::fill(soft.begin(), soft.begin() + 64, int8_t{0});
    const TReception r = Receive(soft);
    size_t good = 0;
    for (const auto& u : r.units) good += u.rs_ok ? 1 : 0;
    // The first unit lost with its marker, and at most the few a false lock takes to give up.
    EXPECT_GE(good, kUnits - 6);
  }
}

struct TSwitchCase {
  const char* name;
  TAmbiguity before, after;
  size_t slip;  // soft bits of nothing inserted at the switch: 1 is OQPSK's half symbol
};

class FrameDecoderAmbiguitySwitch : public testing::TestWithParam<TSwitchCase> {};

// A carrier slip in the middle of unit 4: from there on the soft bits arrive under another
// ambiguity. The lock must not stay on the old one. With the half-symbol slip and the swap, the
// old ambiguity still finds the marker (one soft bit off, half its bits agree), so only Reed-
// Solomon shows the lock is wrong; with a plain rotation the old ambiguity finds no marker at all.
// Either way every unit from the third after the switch on comes back, at its true place.
TEST_P(FrameDecoderAmbiguitySwitch, UnitsAfterTheSwitchDecode) {
  const TSwitchCase& c = GetParam();
  const TTransmission t = Transmit(80, 8);
  const size_t cut = 4 * kCaduCodedBits + 3000;
  const auto before = test::SoftBits(t.coded, 100, 0, c.before);
  const auto after = test::SoftBits(t.coded, 100, 0, c.after);
  std::vector<int8_t> soft(before.begin(), before.begin() + cut);
  soft.insert(soft.end(), c.slip, int8_t{0});
  soft.insert(soft.end(), after.begin() + cut, after.end());
  const TReception r = Receive(soft);
  ASSERT_GE(t.units.size(), 20u);
  EXPECT_EQ(r.frames.locks, 1u);
  EXPECT_EQ(r.frames.ambiguity_changes, 1u);
  size_t decoded_after = 0;
  for (const auto& u : r.units) {
    if (u.position + kCaduCodedBits <= cut) {
      EXPECT_TRUE(u.rs_ok) << u.position;
      continue;
    }
    if (u.position < cut) continue;
    if (!u.rs_ok) continue;
    const size_t i = (u.position - c.slip) / kCaduCodedBits;
    EXPECT_EQ(u.position, i * kCaduCodedBits + c.slip);
    EXPECT_EQ(u.vcdu, t.units[i]) << i;
    EXPECT_EQ(u.ambiguity, c.after) << i;
    ++decoded_after;
  }
  // Unit 4 holds the switch; the two after it are what the decoder spends noticing.
  EXPECT_GE(decoded_after, t.units.size() - 7);
  EXPECT_LE(r.frames.uncorrectable, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameDecoderAmbiguitySwitch,
    testing::Values(TSwitchCase{"half_symbol_swap", {false, true, false}, {true, true, false}, 1},
                    TSwitchCase{"half_symbol_swap_none", {false, false, false}, {true, false, false}, 1},
                    TSwitchCase{"rotated_90", {false, false, false}, {true, true, false}, 0},
                    TSwitchCase{"conjugate", {false, true, true}, {false, false, true}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellmark::lrpt
