// Units through the whole physical and link chain: Reed-Solomon, randomisation, the
// convolutional code, the modulator with carrier offset, Doppler slope and noise, then the
// demodulator and the frame decoder, which resolves the carrier's ambiguity from the sync
// marker. Every unit must come back byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lrpt/Cadu.hpp"
#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/FrameDecoder.hpp"
#include "lrpt/QpskDemodulator.hpp"
#include "lrpt/QpskModulator.hpp"

namespace pellmark::lrpt {
namespace {

struct TReceived {
  size_t units = 0;    // handed on by the frame decoder
  size_t matched = 0;  // passed Reed-Solomon and are one of those sent
  size_t uncorrectable = 0;
  TDemodulatorStats demodulator;
};

// Twelve random units through the modulator and the channel it models, then the demodulator
// and the frame decoder.
TReceived SendAndReceive(const TModulatorConfig& modulation, std::vector<TVcduBytes>& units) {
  std::mt19937 random(12);
  units.assign(12, TVcduBytes{});
  for (auto& u : units) {
    for (auto& b : u) b = static_cast<uint8_t>(random());
  }
  std::vector<uint8_t> coded;
  TConvolutionalEncoder encoder;
  for (const auto& u : units) encoder.Encode(EncodeCadu(u), coded);
  const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};  // the next unit's, for the last tail
  encoder.Encode(marker, coded);

  TQpskModulator modulator(modulation);
  std::vector<std::complex<float>> iq;
  modulator.Process(coded, iq);
  modulator.Flush(iq);

  TDemodulatorConfig demodulation;
  demodulation.offset_qpsk = modulation.offset_qpsk;
  TQpskDemodulator demodulator(demodulation);
  std::vector<int8_t> soft;
  demodulator.Process(iq, soft);
  demodulator.Flush(soft);

  TReceived received;
  TFrameDecoder frames([&](const TDecodedUnit& r) {
    ++received.units;
    if (!r.rs_ok) return;
    for (const auto& u : units) received.matched += r.vcdu == u ? 1 : 0;
  });
  frames.Push(soft);
  frames.Finish();
  received.uncorrectable = frames.Counts().uncorrectable;
  received.demodulator = demodulator.Stats();
  return received;
}

TEST(PhysicalLink, UnitsSurviveModulationOffsetDopplerAndNoise) {
  struct TCase {
    const char* name;
    bool offset_qpsk;
    double esn0_db;
    double offset_hz;
    double doppler_hz_per_s;
    size_t lost;  // units the loops' pull-in may cost
  };
  const TCase cases[] = {
      {"QPSK, 10 dB, +5 kHz", false, 10.0, 5000.0, -300.0, 1},
      {"QPSK, 3 dB, -5 kHz", false, 3.0, -5000.0, 300.0, 1},
      {"OQPSK, 10 dB, -5 kHz", true, 10.0, -5000.0, 300.0, 1},
      {"OQPSK, 6 dB, -4 kHz", true, 6.0, -4000.0, 200.0, 1},
      // The frame decoder locks inside the pull-in on a marker half a symbol off with the pair
      // swapped, which keeps scoring; Reed-Solomon failures must make it find the right one.
      {"OQPSK, 6 dB, +3 kHz", true, 6.0, 3000.0, 0.0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TModulatorConfig modulation;
    modulation.offset_qpsk = c.offset_qpsk;
    modulation.esn0_db = c.esn0_db;
    modulation.frequency_offset_hz = c.offset_hz;
    modulation.doppler_rate_hz_per_s = c.doppler_hz_per_s;
    std::vector<TVcduBytes> units;
    const TReceived received = SendAndReceive(modulation, units);
    // The first units fall in the loops' pull-in; every later one must be whole.
    ASSERT_GE(received.units, units.size() - c.lost);
    EXPECT_GE(received.matched, units.size() - c.lost);
    EXPECT_EQ(received.uncorrectable, received.units - received.matched);
  }
}

// At 3 dB the fourth power's line of OQPSK barely stands out of the noise, and over the
// samples the coarse estimate holds a Doppler slope smears it: the estimate must follow the
// slope or it picks a noise peak kilohertz off, which no carrier loop pulls in. The noise
// draws are ones where it did.
TEST(PhysicalLink, WeakOqpskWithAnOffsetAndADopplerSlopeDecodes) {
  struct TCase {
    const char* name;
    double offset_hz;
    double doppler_hz_per_s;
    uint32_t seed;
  };
  const TCase cases[] = {
      {"+1 kHz, +100 Hz/s", 1000.0, 100.0, 3},
      {"-2 kHz, +100 Hz/s", -2000.0, 100.0, 3},
      {"-5 kHz, +50 Hz/s", -5000.0, 50.0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TModulatorConfig modulation;
    modulation.offset_qpsk = true;
    modulation.esn0_db = 3.0;
    modulation.frequency_offset_hz = c.offset_hz;
    modulation.doppler_rate_hz_per_s = c.doppler_hz_per_s;
    modulation.seed = c.seed;
    std::vector<TVcduBytes> units;
    const TReceived received = SendAndReceive(modulation, units);
    EXPECT_NEAR(received.demodulator.coarse_offset_hz, c.offset_hz, 30.0);
    EXPECT_GE(received.matched, units.size() - 1);
  }
}

}  // namespace
}  // namespace pellmark::lrpt
