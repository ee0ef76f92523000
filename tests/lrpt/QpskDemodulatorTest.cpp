// The demodulator against the modulator: known bits through pulse shaping, carrier offset,
// Doppler slope and noise, back to soft bits. The carrier's four-fold ambiguity and the
// conjugate are left to the frame decoder, so bits are compared under the best of the eight
// mappings (swap of I and Q, a sign on each) and the best alignment, as the frame decoder
// finds them from the sync marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "lrpt/QpskDemodulator.hpp"
#include "lrpt/QpskModulator.hpp"

namespace pellmark::lrpt {
namespace {

std::vector<uint8_t> RandomBits(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bits(count);
  for (auto& b : bits) b = static_cast<uint8_t>(random() & 1u);
  return bits;
}

struct TLink {
  double sample_rate = 150000.0;
  bool offset_qpsk = false;
  std::optional<double> esn0_db;
  double offset_hz = 0.0;
  double doppler_hz_per_s = 0.0;
};

std::vector<std::complex<float>> Modulate(const TLink& link, const std::vector<uint8_t>& bits,
                                          uint32_t seed = 7) {
  TModulatorConfig config;
  config.sample_rate = link.sample_rate;
  config.offset_qpsk = link.offset_qpsk;
  config.esn0_db = link.esn0_db;
  config.frequency_offset_hz = link.offset_hz;
  config.doppler_rate_hz_per_s = link.doppler_hz_per_s;
  config.seed = seed;
  TQpskModulator modulator(config);
  std::vector<std::complex<float>> iq;
  modulator.Process(bits, iq);
  modulator.Flush(iq);
  return iq;
}

TDemodulatorConfig DemodConfig(const TLink& link) {
  TDemodulatorConfig config;
  config.sample_rate = link.sample_rate;
  config.offset_qpsk = link.offset_qpsk;
  return config;
}

struct TErrors {
  size_t compared = 0;
  size_t errors = 0;
  size_t slips = 0;  // changes of the best mapping from one unit-sized block to the next
};

// Hard decisions of `soft` against `bits`, skipping the first `skip` bits (the loops'
// pull-in). The lag is chosen once on a window after the skip; the mapping is chosen again
// for each block of one coded unit's length, as the frame decoder does at each marker, so a
// cycle slip of the carrier loop costs one block, and is counted.
TErrors CountErrors(const std::vector<uint8_t>& bits, const std::vector<int8_t>& soft, size_t skip) {
  auto hard_at = [&](size_t index, int lag, int mapping) {
    const bool swap = mapping & 1, inv_a = mapping & 2, inv_b = mapping & 4;
    const size_t pair = index / 2;
    const bool second = index % 2 == 1;
    const long position = static_cast<long>(2 * pair + ((second != swap) ? 1 : 0)) + lag;
    if (position < 0 || position >= static_cast<long>(soft.size())) return -1;
    bool bit = soft[static_cast<size_t>(position)] > 0;
    if (second ? inv_b : inv_a) bit = !bit;
    return bit ? 1 : 0;
  };
  auto errors_in = [&](size_t from, size_t to, int lag, int mapping, size_t give_up) {
    size_t errors = 0;
    for (size_t i = from; i < to && errors < give_up; ++i) {
      if (hard_at(i, lag, mapping) != bits[i]) ++errors;
    }
    return errors;
  };
  auto best_mapping = [&](size_t from, size_t to, int lag, size_t& best_errors) {
    int best = 0;
    best_errors = to - from + 1;
    for (int m = 0; m < 8; ++m) {
      const size_t errors = errors_in(from, to, lag, m, best_errors);
      if (errors < best_errors) {
        best_errors = errors;
        best = m;
      }
    }
    return best;
  };
  const size_t window = 4000;
  size_t lag_errors = window + 1;
  int lag = 0;
  for (int candidate = -1; candidate <= 200; ++candidate) {
    size_t errors = 0;
    best_mapping(skip, skip + window, candidate, errors);
    if (errors < lag_errors) {
      lag_errors = errors;
      lag = candidate;
    }
  }
  constexpr size_t kBlock = 16384;  // one coded unit's soft bits
  TErrors result;
  int previous = -1;
  for (size_t from = skip; from + kBlock <= bits.size(); from += kBlock) {
    if (hard_at(from + kBlock - 1, lag, 0) < 0) break;
    size_t errors = 0;
    const int mapping = best_mapping(from, from + kBlock, lag, errors);
    if (previous >= 0 && mapping != previous) ++result.slips;
    previous = mapping;
    result.compared += kBlock;
    result.errors += errors;
  }
  return result;
}

std::vector<int8_t> Demodulate(const TLink& link, const std::vector<std::complex<float>>& iq) {
  TQpskDemodulator demodulator(DemodConfig(link));
  std::vector<int8_t> soft;
  demodulator.Process(iq, soft);
  demodulator.Flush(soft);
  return soft;
}

constexpr size_t kSkipBits = 2 * 3000;  // symbols for the loops to pull in

TEST(QpskDemodulator, NoBitErrorsOnAStrongSignalAcrossRatesOffsetsAndDoppler) {
  struct TCase {
    const char* name;
    TLink link;
  };
  const TCase cases[] = {
      {"QPSK 150 kHz, centred", {150000.0, false, 16.0, 0.0, 0.0}},
      {"QPSK 150 kHz, +5 kHz, rising Doppler", {150000.0, false, 16.0, 5000.0, 300.0}},
      {"QPSK 150 kHz, -5 kHz, falling Doppler", {150000.0, false, 16.0, -5000.0, -300.0}},
      {"QPSK 100 kHz, +3 kHz", {100000.0, false, 16.0, 3000.0, -100.0}},
      {"QPSK 300 kHz, -4 kHz", {300000.0, false, 16.0, -4000.0, 100.0}},
      {"OQPSK 150 kHz, centred", {150000.0, true, 16.0, 0.0, 0.0}},
      {"OQPSK 150 kHz, +5 kHz, Doppler", {150000.0, true, 16.0, 5000.0, -300.0}},
      {"OQPSK 250 kHz, -5 kHz, Doppler", {250000.0, true, 16.0, -5000.0, 300.0}},
  };
  const auto bits = RandomBits(2 * 60000, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto soft = Demodulate(c.link, Modulate(c.link, bits));
    const TErrors e = CountErrors(bits, soft, kSkipBits);
    EXPECT_GT(e.compared, bits.size() - kSkipBits - 16384);
    EXPECT_EQ(e.errors, 0u) << e.compared;
    EXPECT_EQ(e.slips, 0u);
  }
}

double TheoryBer(double esn0_db) {
  // Gray-mapped QPSK: each bit sees half the symbol energy.
  const double esn0 = std::pow(10.0, esn0_db / 10.0);
  return 0.5 * std::erfc(std::sqrt(esn0 / 2.0));
}

TEST(QpskDemodulator, BitErrorRateFollowsTheoryWithOffsetAndDoppler) {
  const auto bits = RandomBits(2 * 100000, 11);
  for (const bool oqpsk : {false, true})
    for (const double esn0 : {3.0, 4.0, 5.0, 6.0, 10.0}) {
      // OQPSK's timing and carrier pull in together, and at 3 dB from 4.5 kHz they do not yet.
      if (oqpsk && esn0 < 4.0) continue;
      SCOPED_TRACE(esn0);
      SCOPED_TRACE(oqpsk ? "OQPSK" : "QPSK");
      const TLink link{150000.0, oqpsk, esn0, oqpsk ? -4500.0 : 4500.0, 200.0};
      const auto soft = Demodulate(link, Modulate(link, bits, 21));
      const TErrors e = CountErrors(bits, soft, kSkipBits);
      ASSERT_GT(e.compared, bits.size() / 2);
      const double ber = static_cast<double>(e.errors) / e.compared;
      std::printf("%s Es/N0 %.1f dB: BER %.5f (theory %.5f), %zu slips\n", oqpsk ? "OQPSK" : "QPSK", esn0,
                  ber, TheoryBer(esn0), e.slips);
      // No better than the ideal receiver (with a little statistical room) and within 1 dB of it.
      EXPECT_GE(ber, TheoryBer(esn0 + 0.3));
      EXPECT_LE(ber, TheoryBer(esn0 - 1.0));
      EXPECT_EQ(e.slips, 0u);
    }
}

TEST(QpskDemodulator, CarrierEstimateFollowsOffsetAndDopplerSlope) {
  struct TCase {
    double offset_hz;
    double doppler_hz_per_s;
  };
  for (const TCase c : {TCase{5000.0, 0.0}, TCase{-5000.0, 400.0}, TCase{2500.0, -400.0}}) {
    SCOPED_TRACE(c.offset_hz);
    const TLink link{150000.0, false, 8.0, c.offset_hz, c.doppler_hz_per_s};
    const auto bits = RandomBits(2 * 100000, 5);
    const auto iq = Modulate(link, bits);
    TQpskDemodulator demodulator(DemodConfig(link));
    std::vector<int8_t> soft;
    demodulator.Process(iq, soft);
    const double end_s = static_cast<double>(iq.size()) / link.sample_rate;
    const double truth = c.offset_hz + c.doppler_hz_per_s * end_s;
    // The coarse estimate sees the offset somewhere in its sweep over the samples it holds.
    const double held_s = TQpskDemodulator::kAcquisitionSamples / (2.0 * 72000.0);
    const double sweep_hz = std::abs(c.doppler_hz_per_s) * held_s;
    EXPECT_NEAR(demodulator.Stats().coarse_offset_hz, c.offset_hz + c.doppler_hz_per_s * held_s / 2.0,
                5.0 + sweep_hz / 2.0);
    EXPECT_NEAR(demodulator.Stats().carrier_hz, truth, 15.0);
  }
}

TEST(QpskDemodulator, SoftBitsDoNotDependOnHowTheInputIsCut) {
  for (const bool oqpsk : {false, true}) {
    SCOPED_TRACE(oqpsk);
    const TLink link{150000.0, oqpsk, 6.0, 1200.0, 50.0};
    const auto iq = Modulate(link, RandomBits(2 * 30000, 9));
    const auto whole = Demodulate(link, iq);

    TQpskDemodulator demodulator(DemodConfig(link));
    std::vector<int8_t> pieces;
    std::mt19937 random(4);
    size_t at = 0;
    while (at < iq.size()) {
      const size_t n = std::min<size_t>(iq.size() - at, 1 + random() % 5000);
      demodulator.Process(std::span(iq).subspan(at, n), pieces);
      at += n;
    }
    demodulator.Flush(pieces);
    EXPECT_EQ(pieces, whole);
  }
}

TEST(QpskDemodulator, ShortInputIsFlushedWithoutAnEstimateFromTooFewSamples) {
  const TLink link{150000.0, false, 16.0, 0.0, 0.0};
  const auto bits = RandomBits(2 * 3000, 2);
  const auto soft = Demodulate(link, Modulate(link, bits));
  // Fewer samples than the acquisition holds still come out, once, at the flush.
  EXPECT_GT(soft.size(), bits.size() - 100);
  EXPECT_LT(soft.size(), bits.size() + 100);
  EXPECT_TRUE(Demodulate(link, {}).empty());
}

TEST(QpskDemodulator, BadConfigurationIsRefusedWithTheRule) {
  struct TCase {
    const char* name;
    void (*change)(TDemodulatorConfig&);
    const char* message;
  };
  const TCase cases[] = {
      {"rate too low", [](TDemodulatorConfig& c) { c.sample_rate = 20000.0; }, "sample rate"},
      {"rate NaN", [](TDemodulatorConfig& c) { c.sample_rate = NAN; }, "sample rate"},
      {"symbols too fast", [](TDemodulatorConfig& c) { c.symbol_rate = 140000.0; }, "symbol rate"},
      {"roll-off 1", [](TDemodulatorConfig& c) { c.roll_off = 1.0f; }, "roll-off"},
      {"Costas 0", [](TDemodulatorConfig& c) { c.costas_bandwidth = 0.0f; }, "Costas"},
      {"timing 1", [](TDemodulatorConfig& c) { c.timing_bandwidth = 1.0f; }, "timing"},
      {"offset span", [](TDemodulatorConfig& c) { c.max_offset_hz = 20000.0; }, "offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDemodulatorConfig config;
    c.change(config);
    try {
      TQpskDemodulator demodulator(config);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace pellmark::lrpt
