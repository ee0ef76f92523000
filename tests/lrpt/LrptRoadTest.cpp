// The whole receiving road in process: pictures through the transmitter (block compression,
// packets, frames, Reed-Solomon, randomisation, convolutional code, modulation, offset, Doppler
// and noise) and back through TLrptDecoder, in each of the downlink's modes, in blocks of any
// size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "LrptPicture.hpp"
#include "lrpt/LrptDecoder.hpp"

namespace pellmark::lrpt {
namespace {

constexpr int kScans = 3;

TEST(LrptRoad, PicturesComeBackInEveryModeWhateverTheBlocks) {
  struct TCase {
    const char* name;
    TLrptMode mode;
    double esn0_db;
    double offset_hz;
    size_t block;  // samples a push
  };
  const TCase cases[] = {
      {"QPSK 72k, 8 dB, +3 kHz", TLrptMode::lmQpsk72, 8.0, 3000.0, 32768},
      {"OQPSK 72k, 8 dB, -4 kHz, odd blocks", TLrptMode::lmOqpsk72, 8.0, -4000.0, 1237},
      {"OQPSK 80k interleaved, 9 dB, +1 kHz", TLrptMode::lmOqpsk80, 9.0, 1000.0, 32768},
  };
  std::vector<std::vector<uint8_t>> pictures;
  for (int c = 1; c <= 3; ++c) pictures.push_back(test::TestChannel(c, kScans));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTransmitterConfig config;
    config.mode = c.mode;
    config.esn0_db = c.esn0_db;
    config.frequency_offset_hz = c.offset_hz;
    config.doppler_rate_hz_per_s = -150.0;
    config.lead_in_units = 2;
    const std::vector<std::complex<float>> samples = test::Transmit({1, 2, 3}, pictures, kScans, config);

    TLrptConfig receive;
    receive.mode = c.mode;
    TLrptDecoder decoder(receive);
    for (size_t i = 0; i < samples.size(); i += c.block)
      decoder.Push(std::span(samples).subspan(i, std::min(c.block, samples.size() - i)));
    decoder.Finish();

    const TChannelAssembler& channels = decoder.Channels();
    EXPECT_EQ(decoder.Counts().frames.uncorrectable, 0u);
    EXPECT_EQ(decoder.Counts().imagery_channel, std::optional<uint8_t>(kMsuMrVirtualChannel));
    ASSERT_EQ(channels.Lines(), static_cast<size_t>(kScans));
    std::vector<uint8_t> row(kPixelsPerLine);
    for (int channel = 1; channel <= 3; ++channel) {
      EXPECT_EQ(channels.MissingBlocks(channel), 0u) << "channel " << channel;
      double error = 0;
      for (uint32_t y = 0; y < channels.Height(); ++y) {
        channels.Row(channel, y, row.data());
        for (int x = 0; x < kPixelsPerLine; ++x)
          error += std::abs(row[x] - pictures[channel - 1][y * kPixelsPerLine + x]);
      }
      EXPECT_LT(error / (channels.Height() * kPixelsPerLine), 3.0) << "channel " << channel;
    }
    EXPECT_FALSE(channels.HasChannel(4));
  }
}

// Two seconds of noise in every mode: nothing passes Reed-Solomon, nothing is drawn.
TEST(LrptRoad, NothingButNoiseFindsNoFrames) {
  std::vector<std::complex<float>> noise(300000);
  std::mt19937 random(3);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  for (auto& s : noise) s = {normal(random), normal(random)};
  for (const TLrptMode mode : {TLrptMode::lmQpsk72, TLrptMode::lmOqpsk72, TLrptMode::lmOqpsk80}) {
    TLrptConfig receive;
    receive.mode = mode;
    TLrptDecoder decoder(receive);
    decoder.Push(noise);
    decoder.Finish();
    EXPECT_EQ(decoder.GoodUnits(), 0u) << LrptModeName(mode);
    EXPECT_EQ(decoder.Channels().Lines(), 0u);
  }
}

}  // namespace
}  // namespace pellmark::lrpt
