// The decoder on Meteor-M LRPT I/Q recordings: pictures sent through the whole transmitting
// road into I/Q files of each kind SDR tools write, decoded by the built program, and its PNGs
// read back strictly and held against the pictures sent; and the recordings it must refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

// The raw layouts SDR tools write, each by its extension or by --iq-format, with the rate from
// --samplerate; the 8-bit ones with their coarse steps still decode.
TEST_F(DunmerrowLrpt, RawFilesOfEveryLayoutDecode) {
  const TSent sent = Send({1, 2, 3});
  struct TCase {
    std::string file, format;
    std::vector<std::string> options;
  };
  const TCase cases[] = {
      {"pass.cs8", "s8", {"--samplerate", "150000"}},
      {"pass.cu8", "u8", {"--samplerate", "150000"}},
      {"pass.cs16", "s16", {"--samplerate", "150000"}},
      {"pass.cf32", "f32", {"--samplerate", "150000"}},
      {"pass.raw", "u8", {"--samplerate", "150000", "--iq-format", "u8"}},
      // The option wins over what the extension says.
      {"pass-16.cf32", "s16", {"--iq-format", "s16", "--samplerate", "150000"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path input = dir_ / c.file;
    WriteRaw(input, sent.samples, c.format);
    const std::string name =
        input.stem().string() + "-" + input.extension().string().substr(1) + "-" + c.format;
    const TProgramRun run = Decode(input, name, c.options);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const image::TImage composite = ReadImageFile(dir_ / (name + ".png"));
    ASSERT_EQ(composite.Channels, 3);
    for (size_t p = 0; p < 3; ++p) ExpectPicture(composite, static_cast<int>(p), sent.pictures[p], "plane");
  }
  // Pellmark's one-string form, which has no options: the rate as the F parameter.
  const fs::path input = dir_ / "pass.cs16";
  const TProgramRun run =
      RunDunmerrow({"--min-hold", "0", input.string() + " " + (dir_ / "pass.png").string() + " F150000"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  ExpectPicture(ReadImageFile(dir_ / "pass-channel-2.png"), 0, sent.pictures[1], "one-string form");
}

// Three channels other than 1-2-3, as the satellite switches them: the composite is what they
// allow, and an infrared channel gets its thermal picture, said to be uncalibrated. A
// northbound pass comes out turned.
TEST_F(DunmerrowLrpt, CompositeFollowsTheChannelsReceived) {
  struct TCase {
    std::vector<int> channels;
    std::string composite;
    int planes;
    std::optional<int> thermal;
  };
  const TCase cases[] = {
      {{1, 2, 4}, "RGB of channels 2-2-1", 3, 4},
      {{3, 4, 5}, "channel 5 in grey", 1, 5},
      {{2, 3, 4}, "channel 4 in grey", 1, 4},
  };
  for (const TCase& c : cases) {
    const TSent sent = Send(c.channels);
    std::string name = "ch";
    for (const int channel : c.channels) name += std::to_string(channel);
    SCOPED_TRACE(name);
    const fs::path input = dir_ / (name + ".wav");
    WriteWav(input, sent.samples, SF_FORMAT_PCM_16);
    const TProgramRun run = Decode(input, name);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr(c.composite));
    const image::TImage composite = ReadImageFile(dir_ / (name + ".png"));
    ASSERT_EQ(composite.Channels, c.planes);
    const auto picture = [&](int channel) {
      return sent.pictures[std::find(c.channels.begin(), c.channels.end(), channel) - c.channels.begin()];
    };
    if (c.planes == 3) {
      ExpectPicture(composite, 0, picture(2), "red");
      ExpectPicture(composite, 1, picture(2), "green");
      ExpectPicture(composite, 2, picture(1), "blue");
    } else {
      ExpectPicture(composite, 0, picture(c.thermal.value_or(c.channels[0])), "grey");
    }
    for (const int channel : c.channels)
      ExpectPicture(ReadImageFile(dir_ / (name + "-channel-" + std::to_string(channel) + ".png")), 0,
                    picture(channel), "channel " + std::to_string(channel));
    const fs::path thermal = dir_ / (name + "-thermal.png");
    ASSERT_EQ(fs::exists(thermal), c.thermal.has_value());
    if (c.thermal) {
      EXPECT_THAT(run.Err, HasSubstr("channel " + std::to_string(*c.thermal) + "'s grey"));
      EXPECT_THAT(run.Err, HasSubstr("not calibrated"));
      const image::TImage colours = ReadImageFile(thermal);
      ASSERT_EQ(colours.Channels, 3);
      // The channel's bright bar (cold, on the scale) is violet-to-blue, its dark shading warm.
      const std::vector<uint8_t>& grey = picture(*c.thermal);
      const int bar_x = 100 * (2 * *c.thermal + 1) + 50;
      ASSERT_GT(grey[bar_x], 200);
      EXPECT_GT(colours.At(bar_x, 4, 2), colours.At(bar_x, 4, 0)) << "the coldest, blue above red";
    }
  }
  // Northbound: the channel's picture turned by 180 degrees.
  const TSent sent = Send({3, 4, 5});
  WriteWav(dir_ / "north.wav", sent.samples, SF_FORMAT_PCM_16);
  const TProgramRun turned =
      RunDunmerrow({"--no-map", (dir_ / "north.wav").string(), (dir_ / "turned.png").string(), "N"});
  ASSERT_EQ(turned.ExitCode, 0) << turned.Err;
  for (size_t c = 0; c < 3; ++c) {
    const std::vector<uint8_t> flipped(sent.pictures[c].rbegin(), sent.pictures[c].rend());
    ExpectPicture(ReadImageFile(dir_ / ("turned-channel-" + std::to_string(c + 3) + ".png")), 0, flipped,
                  "northbound");
  }
}

// Recordings that hold no LRPT, or cannot be read as I/Q: a clear message and the decoder's
// failure status, and no picture left behind.
TEST_F(DunmerrowLrpt, BadRecordingsAreRefusedClearly) {
  std::mt19937 random(5);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<std::complex<float>> noise(300000);
  for (auto& s : noise) s = {normal(random), normal(random)};
  WriteWav(dir_ / "noise.wav", noise, SF_FORMAT_PCM_16);
  // A carrier alone: I/Q, but nothing on it.
  std::vector<std::complex<float>> tone(300000);
  for (size_t k = 0; k < tone.size(); ++k) tone[k] = std::polar(1.0f, static_cast<float>(0.3 * k));
  WriteWav(dir_ / "tone.wav", tone, SF_FORMAT_FLOAT);
  WriteRaw(dir_ / "noise.cs16", noise, "s16");
  WriteRaw(dir_ / "short.cs16", {{0.1f, 0.1f}}, "s16");
  {
    std::ofstream(dir_ / "one-byte.cs16", std::ios::binary) << 'x';
    std::ofstream(dir_ / "text.wav") << "not a recording at all\n";
  }
  WriteWav(dir_ / "mono-rate.wav", noise, SF_FORMAT_PCM_16, 350000);
  struct TCase {
    std::string input;
    std::vector<std::string> options;
    int status;
    std::string message;
  };
  const TCase cases[] = {
      {"noise.wav", {}, exitstatus::kError, "no LRPT frames found"},
      {"tone.wav", {}, exitstatus::kError, "no LRPT frames found"},
      {"noise.cs16", {"--samplerate", "150000"}, exitstatus::kError, "no LRPT frames found"},
      {"noise.cs16", {}, exitstatus::kError, "does not say its sample rate"},
      {"noise.cs16", {"--samplerate", "50000"}, exitstatus::kUsage, "--samplerate wants the I/Q rate"},
      {"noise.cs16", {"--iq-format", "s12"}, exitstatus::kUsage, "--iq-format is one of"},
      {"one-byte.cs16", {"--samplerate", "150000"}, exitstatus::kError, "holds no I/Q sample"},
      {"text.wav", {"--samplerate", "150000"}, exitstatus::kError, "not a WAV recording"},
      {"noise.wav", {"--samplerate", "200000"}, exitstatus::kError, "its header says 150000 Hz"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.input + " " + (c.options.empty() ? "" : c.options[0]));
    const TProgramRun run = Decode(dir_ / c.input, "out", c.options);
    EXPECT_EQ(run.ExitCode, c.status) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    EXPECT_FALSE(fs::exists(dir_ / "out-channel-1.png"));
  }
  // Just short of a whole sample after one: the sample is read, and the rest is no error.
  const TProgramRun one = Decode(dir_ / "short.cs16", "out", {"--samplerate", "150000"});
  EXPECT_EQ(one.ExitCode, exitstatus::kError);
  EXPECT_THAT(one.Err, HasSubstr("no LRPT frames found"));
}

// A recording cut short, the way a crashed recorder leaves it: a WAV whose header claims more
// than it holds, a raw file ending inside a sample. What is there is decoded, with a warning.
TEST_F(DunmerrowLrpt, TruncatedRecordingsDecodeWhatTheyHold) {
  const TSent sent = Send({1, 2, 3});
  const fs::path wav = dir_ / "cut.wav";
  WriteWav(wav, sent.samples, SF_FORMAT_PCM_16);
  // Cut the data at two thirds; the header keeps its sizes.
  const uintmax_t size = fs::file_size(wav);
  fs::resize_file(wav, size * 2 / 3);
  const TProgramRun run = Decode(wav, "cut");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("truncated"));
  const image::TImage picture = ReadImageFile(dir_ / "cut-channel-1.png");
  EXPECT_EQ(picture.Width, kPixelsPerLine);
  EXPECT_GE(picture.Height, 2 * lrpt::kRowsPerLine);

  const fs::path raw = dir_ / "cut.cs16";
  WriteRaw(raw, sent.samples, "s16");
  fs::resize_file(raw, fs::file_size(raw) - 3);
  const TProgramRun cut = Decode(raw, "raw", {"--samplerate", "150000"});
  ASSERT_EQ(cut.ExitCode, 0) << cut.Err;
  EXPECT_THAT(cut.Err, HasSubstr("ends 1 bytes into an I/Q sample"));
  EXPECT_TRUE(fs::exists(dir_ / "raw.png"));
}

}  // namespace
}  // namespace pellmark::test
