#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"
#include "synth/Synth.hpp"

namespace pellmark::synth {
namespace {

TSynthOptions Short(TSynthClass c, double seconds = 2.0) {
  TSynthOptions o;
  o.Class = c;
  o.Duration = seconds;
  return o;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string Tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + at, b.begin() + at + 4);
}

TEST(SynthTest, SameSeedSameSamplesOtherSeedOthers) {
  for (const TSynthClass c : kSynthClasses) {
    SCOPED_TRACE(std::string(SynthClassKey(c)));
    TSynthOptions o = Short(c);
    const std::vector<float> first = Synthesise(o).Samples;
    EXPECT_EQ(first, Synthesise(o).Samples);
    o.Seed = 2;
    EXPECT_NE(first, Synthesise(o).Samples);
  }
}

TEST(SynthTest, FrameCountFollowsDurationAndRate) {
  struct Case {
    double Duration;
    int Rate;
    size_t Frames;
  };
  const Case cases[] = {{2.0, 11025, 22050}, {1.5, 48000, 72000}, {0.0001, 8000, 1}, {2.00002, 11025, 22050}};
  for (const TSynthClass c : kSynthClasses) {
    for (const Case& k : cases) {
      TSynthOptions o = Short(c, k.Duration);
      o.SampleRate = k.Rate;
      const TRecording r = Synthesise(o);
      EXPECT_EQ(r.Samples.size(), k.Frames) << SynthClassKey(c) << " " << k.Duration << " s at " << k.Rate;
      EXPECT_EQ(r.SampleRate, k.Rate);
    }
  }
}

TEST(SynthTest, WaveHeaderAndSamplesForEachLayout) {
  struct Case {
    int Channels, Bits;
    std::vector<uint8_t> Frame1;  // the bytes of the second frame, sample 0.5
  };
  const Case cases[] = {
      {1, 8, {192}}, {2, 8, {192, 192}}, {1, 16, {0x00, 0x40}}, {2, 16, {0x00, 0x40, 0x00, 0x40}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.Channels) + " channels, " + std::to_string(k.Bits) + " bits");
    const TRecording r{22050, k.Channels, k.Bits, {0.0f, 0.5f, -1.0f, 1.0f, -2.0f}};
    const std::vector<uint8_t> b = EncodeWave(r);
    const uint32_t align = k.Channels * k.Bits / 8;
    ASSERT_EQ(b.size(), 44 + 5 * align);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Tag(b, 8), "WAVE");
    EXPECT_EQ(Tag(b, 12), "fmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le16(b, 20), 1);  // PCM
    EXPECT_EQ(Le16(b, 22), k.Channels);
    EXPECT_EQ(Le32(b, 24), 22050u);
    EXPECT_EQ(Le32(b, 28), 22050u * align);
    EXPECT_EQ(Le16(b, 32), align);
    EXPECT_EQ(Le16(b, 34), k.Bits);
    EXPECT_EQ(Tag(b, 36), "data");
    EXPECT_EQ(Le32(b, 40), 5 * align);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44 + align, b.begin() + 44 + 2 * align), k.Frame1);
    // 0 is the mid code; -1, 1 and the clipped -2 the extremes.
    if (k.Bits == 8) {
      EXPECT_EQ(b[44], 128);
      EXPECT_EQ(b[44 + 2 * align], 1);
      EXPECT_EQ(b[44 + 3 * align], 255);
      EXPECT_EQ(b[44 + 4 * align], 1);
    } else {
      EXPECT_EQ(static_cast<int16_t>(Le16(b, 44 + 2 * align)), -32767);
      EXPECT_EQ(static_cast<int16_t>(Le16(b, 44 + 3 * align)), 32767);
      EXPECT_EQ(static_cast<int16_t>(Le16(b, 44 + 4 * align)), -32767);
    }
  }
}

TEST(SynthTest, WriteWaveWritesTheEncodedBytesAndNamesAFileItCannotWrite) {
  test::TempDir dir;
  TSynthOptions o = Short(TSynthClass::Meteor);
  o.Channels = 2;
  o.Bits = 8;
  const TRecording r = Synthesise(o);
  WriteWave(dir / "06151233.wav", r);
  std::ifstream file(dir / "06151233.wav", std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(written, EncodeWave(r));
  EXPECT_EQ(written.size(), 44u + 2u * 22050u);

  try {
    WriteWave(dir / "missing" / "x.wav", r);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("x.wav"), std::string::npos) << e.what();
  }
}

TEST(SynthTest, RefusesOptionsOutOfRangeNamingThem) {
  struct Case {
    const char* Name;
    void (*Set)(TSynthOptions&);
    const char* Word;
  };
  const Case cases[] = {
      {"zero duration", [](TSynthOptions& o) { o.Duration = 0.0; }, "duration"},
      {"over an hour", [](TSynthOptions& o) { o.Duration = 3601.0; }, "duration"},
      {"NaN duration", [](TSynthOptions& o) { o.Duration = std::nan(""); }, "duration"},
      {"rate too low", [](TSynthOptions& o) { o.SampleRate = 7999; }, "sample rate"},
      {"three channels", [](TSynthOptions& o) { o.Channels = 3; }, "channels"},
      {"24 bits", [](TSynthOptions& o) { o.Bits = 24; }, "bits"},
      {"SNR too high", [](TSynthOptions& o) { o.SnrDb = 101.0; }, "SNR"},
      {"clock error too large", [](TSynthOptions& o) { o.ClockPpm = -10001.0; }, "clock"},
      {"carrier too far off", [](TSynthOptions& o) { o.CarrierOffsetHz = 501.0; }, "carrier offset"},
      {"dropout past the end", [](TSynthOptions& o) { o.DropoutStart = 1.5, o.DropoutSeconds = 1.0; },
       "dropout"},
      {"dropout before the start", [](TSynthOptions& o) { o.DropoutStart = -0.5, o.DropoutSeconds = 1.0; },
       "dropout"},
  };
  for (const Case& k : cases) {
    TSynthOptions o = Short(TSynthClass::NOAA);
    k.Set(o);
    try {
      Synthesise(o);
      ADD_FAILURE() << k.Name << ": no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(k.Word), std::string::npos) << k.Name << ": " << e.what();
    }
  }
}

TEST(SynthTest, ClassKeysParseBackCaseInsensitively) {
  for (const TSynthClass c : kSynthClasses) {
    std::string key(SynthClassKey(c));
    EXPECT_EQ(ParseSynthClass(key), c);
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ParseSynthClass(key), c);
    EXPECT_FALSE(SynthClassModel(c).empty());
  }
  EXPECT_EQ(ParseSynthClass("okean_o"), std::nullopt);
  EXPECT_EQ(ParseSynthClass(""), std::nullopt);
}

// The noisy recording is its clean twin plus noise, each scaled to its own peak: fit the scale
// by least squares and compare what is left with the signal.
TEST(SynthTest, NoiseIsWhereTheSignalToNoiseRatioPutsIt) {
  for (const double snr : {0.0, 10.0, 20.0, 30.0}) {
    TSynthOptions o = Short(TSynthClass::NOAA, 10.0);
    o.SnrDb.reset();
    const std::vector<float> clean = Synthesise(o).Samples;
    o.SnrDb = snr;
    const std::vector<float> noisy = Synthesise(o).Samples;
    double cc = 0, cn = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
      cc += static_cast<double>(clean[i]) * clean[i];
      cn += static_cast<double>(clean[i]) * noisy[i];
    }
    const double a = cn / cc;
    double rest = 0;
    for (size_t i = 0; i < clean.size(); ++i) rest += std::pow(noisy[i] - a * clean[i], 2);
    EXPECT_NEAR(10.0 * std::log10(a * a * cc / rest), snr, 0.1) << snr << " dB";
  }
}

// --- APT line structure ------------------------------------------------------------------------

constexpr int kRate = 24000;  // ten samples to a carrier cycle

// The carrier's amplitude: the mean of |x| over one carrier cycle (centred), times π/2.
std::vector<double> Envelope(const std::vector<float>& x) {
  std::vector<double> e(x.size(), 0.0);
  for (size_t i = 5; i + 5 <= x.size(); ++i) {
    double s = 0;
    for (size_t k = i - 5; k < i + 5; ++k) s += std::fabs(x[k]);
    e[i] = s / 10.0 * M_PI / 2.0;
  }
  return e;
}

// A sync of 39 words at 4160 words/s, white where pattern says 1, sampled at kRate.
std::vector<double> SyncTemplate(bool sync_b) {
  std::vector<double> t(static_cast<size_t>(39.0 * kRate / 4160.0));
  for (size_t i = 0; i < t.size(); ++i) {
    const int word = static_cast<int>((i + 0.5) * 4160.0 / kRate);
    t[i] = sync_b ? (word >= 4 && (word - 4) % 5 < 3) : (word >= 4 && word < 32 && (word - 4) % 4 < 2);
    t[i] -= 0.5;
  }
  return t;
}

// The offset within [from, to) where the envelope looks most like the template.
size_t BestMatch(const std::vector<double>& e, const std::vector<double>& t, size_t from, size_t to) {
  size_t best = from;
  double best_score = -1e300;
  for (size_t at = from; at < to && at + t.size() <= e.size(); ++at) {
    double s = 0;
    for (size_t k = 0; k < t.size(); ++k) s += e[at + k] * t[k];
    if (s > best_score) best_score = s, best = at;
  }
  return best;
}

TEST(SynthTest, AptSyncsOpenEveryHalfLineAtFourThousandWordsASecond) {
  for (const double ppm : {0.0, 1000.0}) {
    SCOPED_TRACE(std::to_string(ppm) + " ppm");
    TSynthOptions o = Short(TSynthClass::NOAA, 30.0);
    o.SampleRate = kRate;
    o.SnrDb.reset();
    o.ClockPpm = ppm;
    const std::vector<double> e = Envelope(Synthesise(o).Samples);
    const std::vector<double> a = SyncTemplate(false), b = SyncTemplate(true);
    const double line = 0.5 * kRate / (1.0 + ppm * 1e-6);  // samples
    const double word = line / 2080.0;
    for (int k = 1; k < 59; ++k) {
      const double start = k * line;
      // Sync A is the best match for its pattern anywhere within the line...
      const size_t found_a =
          BestMatch(e, a, static_cast<size_t>(start - line / 2), static_cast<size_t>(start + line / 2));
      EXPECT_NEAR(static_cast<double>(found_a), start, 0.5 * word) << "line " << k;
      // ...and sync B half a line later for its own.
      const size_t found_b = BestMatch(e, b, static_cast<size_t>(start), static_cast<size_t>(start + line));
      EXPECT_NEAR(static_cast<double>(found_b), start + 1040 * word, 0.5 * word) << "line " << k;
    }
  }
}

// --- Pictures ----------------------------------------------------------------------------------

TEST(SynthTest, LoadsAPngAsGreyAndNamesAFileThatIsNone) {
  test::TempDir dir;
  test::WriteGreyPng(dir / "p.png", 3, 2, {0, 51, 255, 255, 102, 0});
  const TPicture p = LoadPicture(dir / "p.png");
  ASSERT_EQ(p.Width, 3);
  ASSERT_EQ(p.Height, 2);
  const std::vector<float> want = {0.0f, 0.2f, 1.0f, 1.0f, 0.4f, 0.0f};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(p.Grey[i], want[i]) << i;

  std::ofstream(dir / "not.png") << "not a picture";
  for (const char* name : {"not.png", "absent.png"}) {
    try {
      LoadPicture(dir / name);
      ADD_FAILURE() << name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// A picture replaces the scene: image A (words 86 to 995) of a black picture carries only the
// carrier that black leaves, of a white one the full carrier; image B follows channel B's rule.
TEST(SynthTest, APictureIsTheAptImage) {
  const auto image_levels = [](float grey, TChannelB channel_b) {
    TPicture picture{4, 4, std::vector<float>(16, grey)};
    TSynthOptions o = Short(TSynthClass::NOAA, 3.0);
    o.SampleRate = kRate;
    o.SnrDb.reset();
    o.Picture = &picture;
    o.ChannelB = channel_b;
    const std::vector<double> e = Envelope(Synthesise(o).Samples);
    const double word = kRate / 4160.0;
    const auto mean = [&](int from_word, int to_word) {
      double s = 0;
      int n = 0;
      for (int line = 1; line < 5; ++line) {
        for (auto i = static_cast<size_t>((line * 2080 + from_word) * word);
             i < static_cast<size_t>((line * 2080 + to_word) * word); ++i, ++n) {
          s += e[i];
        }
      }
      return s / n;
    };
    return std::pair{mean(100, 980), mean(1140, 2020)};
  };
  const auto [black_a, black_b] = image_levels(0.0f, TChannelB::Same);
  const auto [white_a, white_b] = image_levels(1.0f, TChannelB::Same);
  EXPECT_NEAR(black_a / white_a, 0.07, 0.01);
  EXPECT_NEAR(black_b / white_b, 0.07, 0.01);
  // Infrared-like: image A keeps the picture, image B turns its black to a mid grey (0.495),
  // sent as the count of that grey's scene temperature.
  const auto [ir_a, ir_b] = image_levels(0.0f, TChannelB::InfraRed);
  EXPECT_NEAR(ir_a / white_a, 0.07, 0.01);
  const TAptThermal thermal{TAptThermalOptions{}};
  EXPECT_NEAR(ir_b / white_b, 0.07 + 0.93 * thermal.SceneLevel(thermal.SceneKelvin(0.495f)), 0.01);
}

// The sub-carrier's strength at one frequency: the magnitude of the recording's projection on it.
double Strength(const std::vector<float>& x, int rate, double hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double a = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(a), im += x[i] * std::sin(a);
  }
  return std::hypot(re, im) / static_cast<double>(x.size());
}

// A carrier offset moves the sub-carrier and nothing else: the lines start where they did.
TEST(SynthTest, ACarrierOffsetMovesTheSubCarrierAndNotTheLines) {
  TSynthOptions o = Short(TSynthClass::NOAA, 2.0);
  o.SampleRate = kRate;
  o.SnrDb.reset();
  const std::vector<float> centred = Synthesise(o).Samples;
  const size_t sync = BestMatch(Envelope(centred), SyncTemplate(false), 0, kRate / 2);
  for (const double offset : {-50.0, 50.0}) {
    SCOPED_TRACE(offset);
    o.CarrierOffsetHz = offset;
    const std::vector<float> moved = Synthesise(o).Samples;
    const double there = Strength(moved, kRate, 2400 + offset);
    EXPECT_GT(there, 5 * Strength(moved, kRate, 2400));
    EXPECT_GT(there, 5 * Strength(moved, kRate, 2400 + 2 * offset));
    const size_t moved_sync = BestMatch(Envelope(moved), SyncTemplate(false), 0, kRate / 2);
    EXPECT_LE(std::abs(static_cast<long>(moved_sync) - static_cast<long>(sync)), 1);
  }
}

// A dropout takes the signal away over its span alone; the noise stays there at its level.
TEST(SynthTest, ADropoutSilencesTheSignalAndKeepsTheNoise) {
  TSynthOptions o = Short(TSynthClass::NOAA, 4.0);
  o.SnrDb.reset();
  o.DropoutStart = 1.0;
  o.DropoutSeconds = 2.0;
  const std::vector<float> clean = Synthesise(o).Samples;
  const auto rms = [&](const std::vector<float>& x, double from, double to) {
    double sum = 0;
    const auto a = static_cast<size_t>(from * o.SampleRate), b = static_cast<size_t>(to * o.SampleRate);
    for (size_t i = a; i < b; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  };
  EXPECT_EQ(rms(clean, 1.0, 3.0), 0.0);
  EXPECT_GT(rms(clean, 0.5, 0.99), 0.1);
  EXPECT_GT(rms(clean, 3.01, 3.5), 0.1);
  o.SnrDb = 0.0;
  const std::vector<float> noisy = Synthesise(o).Samples;
  // At 0 dB the noise alone carries half the power of signal and noise together.
  const double inside = rms(noisy, 1.0, 3.0), outside = rms(noisy, 0.0, 1.0);
  EXPECT_NEAR(inside / outside, std::sqrt(0.5), 0.05);
}

}  // namespace
}  // namespace pellmark::synth
