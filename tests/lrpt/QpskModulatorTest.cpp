#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "lrpt/QpskModulator.hpp"

namespace pellmark::lrpt {
namespace {

std::vector<uint8_t> RandomBits(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bits(count);
  for (auto& b : bits) b = static_cast<uint8_t>(random() & 1u);
  return bits;
}

std::vector<std::complex<float>> Modulate(const TModulatorConfig& config, const std::vector<uint8_t>& bits) {
  TQpskModulator modulator(config);
  std::vector<std::complex<float>> out;
  modulator.Process(bits, out);
  modulator.Flush(out);
  return out;
}

double MeanPower(const std::vector<std::complex<float>>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += std::norm(x[i]);
  return sum / static_cast<double>(to - from);
}

TEST(QpskModulator, UnitPowerAndNoiseAtTheNamedEsN0) {
  const auto bits = RandomBits(2 * 40000, 1);
  for (const double rate : {100000.0, 150000.0, 300000.0}) {
    SCOPED_TRACE(rate);
    TModulatorConfig clean;
    clean.sample_rate = rate;
    const auto signal = Modulate(clean, bits);
    // Samples per symbol at the output rate, as the rate says.
    EXPECT_NEAR(static_cast<double>(signal.size()) / 40000.0, rate / 72000.0, 0.02);
    const size_t edge = signal.size() / 20;
    const double power = MeanPower(signal, edge, signal.size() - edge);
    if (rate >= 144000.0) {
      EXPECT_NEAR(power, 1.0, 0.03);
    } else {
      // Below 144 kHz the band (72 kHz times 1.6) is wider than the output can hold and the
      // resampler cuts its edges.
      EXPECT_LT(power, 0.99);
      EXPECT_GT(power, 0.85);
    }

    for (const double esn0 : {0.0, 3.0, 10.0}) {
      TModulatorConfig noisy = clean;
      noisy.esn0_db = esn0;
      const auto received = Modulate(noisy, bits);
      ASSERT_EQ(received.size(), signal.size());
      double noise = 0.0;
      for (size_t i = 0; i < signal.size(); ++i) noise += std::norm(received[i] - signal[i]);
      noise /= static_cast<double>(signal.size());
      const double es = rate / 72000.0;  // unit power times samples per symbol
      EXPECT_NEAR(10.0 * std::log10(es / noise), esn0, 0.05);
    }
  }
}

TEST(QpskModulator, CarrierOffsetAndDopplerSlopeAreThePhaseOfTheRatio) {
  const auto bits = RandomBits(2 * 30000, 2);
  TModulatorConfig centred;
  TModulatorConfig shifted;
  shifted.frequency_offset_hz = -4200.0;
  shifted.doppler_rate_hz_per_s = 350.0;
  const auto a = Modulate(centred, bits);
  const auto b = Modulate(shifted, bits);
  ASSERT_EQ(a.size(), b.size());
  for (size_t n = 1000; n < a.size(); n += 997) {
    if (std::norm(a[n]) < 0.1f) continue;
    const double t = static_cast<double>(n) / shifted.sample_rate;
    const double cycles = shifted.frequency_offset_hz * t + 0.5 * shifted.doppler_rate_hz_per_s * t * t;
    const double expected = std::remainder(2.0 * std::numbers::pi * cycles, 2.0 * std::numbers::pi);
    const double measured = std::arg(b[n] * std::conj(a[n]));
    EXPECT_NEAR(std::remainder(measured - expected, 2.0 * std::numbers::pi), 0.0, 2e-3) << n;
  }
}

TEST(QpskModulator, OutputDoesNotDependOnHowTheBitsAreCut) {
  for (const bool oqpsk : {false, true}) {
    TModulatorConfig config;
    config.offset_qpsk = oqpsk;
    config.esn0_db = 4.0;
    config.frequency_offset_hz = 1500.0;
    config.doppler_rate_hz_per_s = -80.0;
    const auto bits = RandomBits(20001, 3);  // odd: the last bit waits for a partner
    const auto whole = Modulate(config, bits);
    TQpskModulator modulator(config);
    std::vector<std::complex<float>> pieces;
    std::mt19937 random(8);
    size_t at = 0;
    while (at < bits.size()) {
      const size_t n = std::min<size_t>(bits.size() - at, random() % 700);  // 0 included
      modulator.Process(std::span(bits).subspan(at, n), pieces);
      at += n;
    }
    modulator.Flush(pieces);
    EXPECT_EQ(pieces, whole) << oqpsk;
  }
}

TEST(QpskModulator, OffsetQpskDelaysOnlyTheQuadratureByHalfASymbol) {
  // At four samples per symbol on the pulse filter and an output rate of exactly that, the
  // delay is two output samples on Q and none on I.
  TModulatorConfig qpsk;
  qpsk.sample_rate = 4 * 72000.0;
  TModulatorConfig oqpsk = qpsk;
  oqpsk.offset_qpsk = true;
  const auto bits = RandomBits(2 * 5000, 4);
  const auto a = Modulate(qpsk, bits);
  const auto b = Modulate(oqpsk, bits);
  ASSERT_EQ(a.size(), b.size());
  double i_diff = 0.0, q_diff = 0.0, q_undelayed = 0.0;
  for (size_t n = 200; n + 200 < a.size(); ++n) {
    i_diff += std::abs(a[n].real() - b[n].real());
    q_diff += std::abs(a[n].imag() - b[n + 2].imag());
    q_undelayed += std::abs(a[n].imag() - b[n].imag());
  }
  const double count = static_cast<double>(a.size() - 400);
  EXPECT_LT(i_diff / count, 0.02);
  EXPECT_LT(q_diff / count, 0.02);
  EXPECT_GT(q_undelayed / count, 0.2);
}

TEST(QpskModulator, BadConfigurationIsRefusedWithTheRule) {
  struct TCase {
    const char* name;
    void (*change)(TModulatorConfig&);
    const char* message;
  };
  const TCase cases[] = {
      {"rate 0", [](TModulatorConfig& c) { c.sample_rate = 0.0; }, "sample rate"},
      {"symbols too fast", [](TModulatorConfig& c) { c.symbol_rate = 130000.0; }, "symbol rate"},
      {"roll-off 0", [](TModulatorConfig& c) { c.roll_off = 0.0f; }, "roll-off"},
      {"offset too far", [](TModulatorConfig& c) { c.frequency_offset_hz = 40000.0; }, "offset"},
      {"Doppler NaN", [](TModulatorConfig& c) { c.doppler_rate_hz_per_s = NAN; }, "offset"},
      {"Es/N0 NaN", [](TModulatorConfig& c) { c.esn0_db = NAN; }, "Es/N0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TModulatorConfig config;
    c.change(config);
    try {
      TQpskModulator modulator(config);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace pellmark::lrpt
