// The decoder on Meteor-M LRPT I/Q recordings: pictures sent through the whole transmitting
// road into I/Q files of each kind SDR tools write, decoded by the built program, and its PNGs
// read back strictly and held against the pictures sent; and the recordings it must refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "../lrpt/LrptPicture.hpp"
#include "companions/CompanionSupport.hpp"
#include "core/ExitStatus.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;
using lrpt::kPixelsPerLine;
using ::testing::HasSubstr;

constexpr int kScans = 4;
constexpr double kRate = 150000.0;
// The block compression at quality 80 on these pictures: a few grey levels on average, more at
// the bars' edges.
constexpr double kMeanError = 3.0;
constexpr int kMaxError = 60;

struct TSent {
  std::vector<int> channels;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<std::complex<float>> samples;
};

TSent Send(std::vector<int> channels, lrpt::TLrptMode mode = lrpt::TLrptMode::lmOqpsk72,
           double esn0_db = 9.0) {
  TSent sent;
  sent.channels = std::move(channels);
  for (const int c : sent.channels) sent.pictures.push_back(lrpt::test::TestChannel(c, kScans));
  lrpt::TTransmitterConfig config;
  config.mode = mode;
  config.sample_rate = kRate;
  config.esn0_db = esn0_db;
  config.frequency_offset_hz = -2500.0;
  config.doppler_rate_hz_per_s = 200.0;
  config.lead_in_units = 2;
  sent.samples = lrpt::test::Transmit(sent.channels, sent.pictures, kScans, config);
  return sent;
}

// Samples at a level that leaves the noise's peaks room below full scale.
constexpr float kLevel = 0.25f;

void WriteWav(const fs::path& path, const std::vector<std::complex<float>>& samples, int subtype,
              int rate = static_cast<int>(kRate)) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> interleaved;
  for (const auto& s : samples) {
    interleaved.push_back(s.real() * kLevel);
    interleaved.push_back(s.imag() * kLevel);
  }
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

void WriteRaw(const fs::path& path, const std::vector<std::complex<float>>& samples,
              const std::string& format) {
  std::ofstream out(path, std::ios::binary);
  const auto put = [&](float v) {
    if (format == "f32") {
      out.write(reinterpret_cast<const char*>(&v), 4);
    } else if (format == "s16") {
      const int16_t s = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
      const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
      out.write(bytes, 2);
    } else {
      // As an RTL-SDR's 8 bits: a full scale of 127 steps.
      const long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f);
      const char byte = static_cast<char>(format == "u8" ? s + 128 : s);
      out.write(&byte, 1);
    }
  };
  for (const auto& s : samples) {
    put(s.real() * kLevel);
    put(s.imag() * kLevel);
  }
}

// The channel's picture as decoded against the one sent: same size, within the compression's
// error.
void ExpectPicture(const image::TImage& got, int plane, const std::vector<uint8_t>& sent,
                   const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.Width, kPixelsPerLine);
  ASSERT_EQ(got.Height, kScans * lrpt::kRowsPerLine);
  double sum = 0;
  int worst = 0;
  for (int y = 0; y < got.Height; ++y) {
    for (int x = 0; x < got.Width; ++x) {
      const int error = std::abs(static_cast<int>(got.At(x, y, plane)) -
                                 static_cast<int>(sent[static_cast<size_t>(y) * kPixelsPerLine + x]));
      sum += error;
      worst = std::max(worst, error);
    }
  }
  EXPECT_LT(sum / (static_cast<double>(got.Width) * got.Height), kMeanError);
  EXPECT_LE(worst, kMaxError);
}

class DunmerrowLrpt : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("QUENMOOR_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
  }
  TProgramRun Decode(const fs::path& input, const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--no-map", input.string(), (dir_ / name).string() + ".png"};
    args.insert(args.begin(), extra.begin(), extra.end());
    return RunDunmerrow(args);
  }
  TempDir dir_;
};

// Day: channels 1, 2 and 3 make the RGB composite, each channel its grey picture, through
// WAVs of both sample kinds SDR tools write.
TEST_F(DunmerrowLrpt, DayPassGivesTheComposite123AndEveryChannel) {
  const TSent sent = Send({1, 2, 3});
  for (const auto& [subtype, name] :
       {std::pair{SF_FORMAT_PCM_16, std::string("wav16")}, std::pair{SF_FORMAT_FLOAT, std::string("wavf")}}) {
    SCOPED_TRACE(name);
    const fs::path input = dir_ / (name + ".wav");
    WriteWav(input, sent.samples, subtype);
    const TProgramRun run = Decode(input, name);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("wrote " + (dir_ / name).string() +
                                   ".png (Meteor LRPT, 1568 x 32, RGB of channels 1-2-3)"));
    EXPECT_THAT(run.Err, HasSubstr("passed Reed-Solomon"));
    EXPECT_THAT(run.Err, HasSubstr("4 lines of 8 rows; channels 1, 2, 3"));
    const image::TImage composite = ReadImageFile(dir_ / (name + ".png"));
    ASSERT_EQ(composite.Channels, 3);
    for (size_t c = 0; c < 3; ++c) {
      ExpectPicture(composite, static_cast<int>(c), sent.pictures[c], "composite plane " + std::to_string(c));
      const fs::path channel = dir_ / (name + "-channel-" + std::to_string(c + 1) + ".png");
      EXPECT_THAT(run.Out, HasSubstr("wrote " + channel.string()));
      const image::TImage grey = ReadImageFile(channel);
      ASSERT_EQ(grey.Channels, 1);
      ExpectPicture(grey, 0, sent.pictures[c], channel.filename().string());
    }
    const image::TImage equalised = ReadImageFile(dir_ / (name + "-eq.png"));
    EXPECT_EQ(equalised.Channels, 3);
    // No infrared channel: no thermal picture.
    EXPECT_FALSE(fs::exists(dir_ / (name + "-thermal.png")));
    EXPECT_FALSE(fs::exists(dir_ / (name + "-channel-4.png")));
  }
}
}  // namespace
}  // namespace pellmark::test
