// The LRPT synthesiser end to end: its file is an I/Q WAV as libsndfile reads it, and the
// library's receiving stages give the picture it was made from back, within the block
// compression's error, channel by channel.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lrpt/LrptDecoder.hpp"
#include "support/TempDir.hpp"
#include "synth/LrptSynth.hpp"

namespace pellmark::synth {
namespace {

// Three colours that differ everywhere, so a channel sent in another's place shows.
std::vector<TPicture> ColourPicture(int width, int height) {
  std::vector<TPicture> colours(3);
  for (int c = 0; c < 3; ++c) {
    colours[c].Width = width;
    colours[c].Height = height;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float v = c == 0   ? x / float(width)
                        : c == 1 ? y / float(height)
                                 : 0.5f + 0.4f * std::sin(x * 0.05f);
        colours[c].Grey.push_back(v);
      }
    }
  }
  return colours;
}

struct TWav {
  SF_INFO info{};
  std::vector<std::complex<float>> iq;
};

TWav Read(const std::filesystem::path& path) {
  TWav wav;
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &wav.info), sf_close);
  EXPECT_TRUE(file) << sf_strerror(nullptr);
  if (!file) return wav;
  std::vector<float> frames(static_cast<size_t>(wav.info.frames) * 2);
  EXPECT_EQ(sf_readf_float(file.get(), frames.data(), wav.info.frames), wav.info.frames);
  for (size_t i = 0; i + 1 < frames.size(); i += 2) wav.iq.emplace_back(frames[i], frames[i + 1]);
  return wav;
}

TEST(LrptSynth, TheWavIsIqAndDecodesToThePictureChannelByChannel) {
  struct TCase {
    const char* name;
    lrpt::TLrptMode mode;
    int bits;
    double rate;
    double offset_hz;
  };
  const TCase cases[] = {
      {"OQPSK, 16-bit, 150 kHz, +2 kHz", lrpt::TLrptMode::lmOqpsk72, 16, 150000, 2000},
      {"QPSK, float, 250 kHz, -3 kHz", lrpt::TLrptMode::lmQpsk72, 32, 250000, -3000},
  };
  const std::vector<TPicture> picture = ColourPicture(784, 16);  // scaled to 1568 x 32: 4 lines
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    TLrptSynthOptions options;
    options.Picture = &picture;
    options.Bits = c.bits;
    options.Link.mode = c.mode;
    options.Link.sample_rate = c.rate;
    options.Link.esn0_db = 12.0;
    options.Link.frequency_offset_hz = c.offset_hz;
    options.Link.doppler_rate_hz_per_s = 120.0;
    options.Link.lead_in_units = 3;
    const TLrptPictures sent = LrptPictures(options);
    ASSERT_EQ(sent.Rows, 32);
    const TLrptWritten written = WriteLrptRecording(options, dir / "pass.wav");
    EXPECT_EQ(written.Lines, 4);
    EXPECT_EQ(written.Clipped, 0);

    const TWav wav = Read(dir / "pass.wav");
    EXPECT_EQ(wav.info.channels, 2);
    EXPECT_EQ(wav.info.samplerate, static_cast<int>(c.rate));
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | (c.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT));
    EXPECT_EQ(wav.info.frames, written.Frames);

    lrpt::TLrptConfig receiving;
    receiving.sample_rate = c.rate;
    receiving.mode = c.mode;
    lrpt::TLrptDecoder decoder(receiving);
    decoder.Push(wav.iq);
    decoder.Finish();
    const lrpt::TFrameCounts& counts = decoder.Counts().frames;
    const lrpt::TChannelAssembler& got = decoder.Channels();
    // Only the lead-in may fall in the loops' pull-in.
    EXPECT_LE(counts.uncorrectable, static_cast<size_t>(options.Link.lead_in_units));
    ASSERT_EQ(got.Height(), 32u);
    std::vector<uint8_t> row(lrpt::kPixelsPerLine);
    for (const TLrptChannel& channel : sent.Channels) {
      SCOPED_TRACE("channel " + std::to_string(channel.Channel));
      EXPECT_EQ(got.MissingBlocks(channel.Channel), 0u);
      double error = 0.0;
      int worst = 0;
      for (uint32_t y = 0; y < got.Height(); ++y) {
        got.Row(channel.Channel, y, row.data());
        for (int x = 0; x < lrpt::kPixelsPerLine; ++x) {
          const int d = std::abs(row[x] - channel.Pixels[y * lrpt::kPixelsPerLine + x]);
          error += d;
          worst = std::max(worst, d);
        }
      }
      // Quality 80 on smooth ramps: a few levels at most.
      EXPECT_LT(error / (32.0 * lrpt::kPixelsPerLine), 2.0);
      EXPECT_LT(worst, 24);
    }
  }
}

TEST(LrptSynth, AGreyPictureIsSentAsChannelsOneTwoAndThreeAlike) {
  std::vector<TPicture> grey = {ColourPicture(1568, 8)[0]};
  TLrptSynthOptions options;
  options.Picture = &grey;
  const TLrptPictures sent = LrptPictures(options);
  ASSERT_EQ(sent.Channels.size(), 3u);
  EXPECT_EQ(sent.Rows, 8);
  for (const TLrptChannel& c : sent.Channels) EXPECT_EQ(c.Pixels, sent.Channels[0].Pixels);
  EXPECT_EQ(sent.Channels[2].Channel, 3);
}

}  // namespace
}  // namespace pellmark::synth
