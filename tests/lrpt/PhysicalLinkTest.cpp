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
  std::mt19937 random(12);
  std::vector<TVcduBytes> units(12);
  for (auto& u : units) {
    for (auto& b : u) b = static_cast<uint8_t>(random());
  }
  std::vector<uint8_t> coded;
  TConvolutionalEncoder encoder;
  for (const auto& u : units) encoder.Encode(EncodeCadu(u), coded);
  const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};  // the next unit's, for the last tail
  encoder.Encode(marker, coded);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TModulatorConfig modulation;
    modulation.offset_qpsk = c.offset_qpsk;
    modulation.esn0_db = c.esn0_db;
    modulation.frequency_offset_hz = c.offset_hz;
    modulation.doppler_rate_hz_per_s = c.doppler_hz_per_s;
    TQpskModulator modulator(modulation);
    std::vector<std::complex<float>> iq;
    modulator.Process(coded, iq);
    modulator.Flush(iq);

    TDemodulatorConfig demodulation;
    demodulation.offset_qpsk = c.offset_qpsk;
    TQpskDemodulator demodulator(demodulation);
    std::vector<int8_t> soft;
    demodulator.Process(iq, soft);
    demodulator.Flush(soft);

    std::vector<TDecodedUnit> received;
    TFrameDecoder frames([&](const TDecodedUnit& u) { received.push_back(u); });
    frames.Push(soft);
    frames.Finish();
    // The first units fall in the loops' pull-in; every later one must be whole.
    ASSERT_GE(received.size(), units.size() - c.lost);
    size_t matched = 0;
    for (const auto& r : received) {
      if (!r.rs_ok) continue;
      for (const auto& u : units) matched += r.vcdu == u ? 1 : 0;
    }
    EXPECT_GE(matched, units.size() - c.lost);
    EXPECT_EQ(frames.Counts().uncorrectable, received.size() - matched);
  }
}

}  // namespace
}  // namespace pellmark::lrpt
