// The telemetry reader on envelopes built word by word: one envelope sample a word, lines
// exactly 2080 words apart, so every wedge level is known.
#include <gtest/gtest.h>

#include <vector>

#include "SynthEnvelope.hpp"
#include "decoder/AptFormat.hpp"
#include "decoder/AptSync.hpp"
#include "decoder/Contrast.hpp"
#include "decoder/Products.hpp"
#include "decoder/Telemetry.hpp"
#include "synth/Synth.hpp"

namespace pellmark::decoder {
namespace {

constexpr int kFrame = 128;

struct TBuilt {
  std::vector<float> Envelope;
  TLineTrack Track;
};

// Wedge levels of field A and B by wedge (0-based); `phase` is the line where wedge 1 starts.
TBuilt Build(int lines, int phase, const std::array<float, 16>& a, const std::array<float, 16>& b) {
  TBuilt built;
  built.Envelope.assign(static_cast<size_t>(lines) * apt::kLineWords, 0.3f);
  for (int line = 0; line < lines; ++line) {
    const int wedge = ((line - phase) % kFrame + kFrame) % kFrame / 8;
    float* row = &built.Envelope[static_cast<size_t>(line) * apt::kLineWords];
    std::fill(row + apt::kTelemetryA, row + apt::kSyncB, a[static_cast<size_t>(wedge)]);
    std::fill(row + apt::kTelemetryB, row + apt::kLineWords, b[static_cast<size_t>(wedge)]);
    // Space strips: dark in A, bright in B, with a minute mark.
    std::fill(row + apt::kSyncWords, row + apt::kImageA, line % 120 < 2 ? 1.0f : 0.05f);
    std::fill(row + apt::kSyncB + apt::kSyncWords, row + apt::kImageB, line % 120 < 2 ? 0.05f : 0.95f);
    built.Track.Starts.push_back(static_cast<double>(line) * apt::kLineWords);
    built.Track.Lengths.push_back(apt::kLineWords);
  }
  return built;
}

std::array<float, 16> Wedges(float thermometer, float back_scan, int identity) {
  std::array<float, 16> w{};
  for (int i = 0; i < 8; ++i) w[static_cast<size_t>(i)] = 0.1f + 0.8f * (i + 1) / 8.0f;
  w[8] = 0.1f;
  for (int i = 9; i < 13; ++i) w[static_cast<size_t>(i)] = thermometer + 0.01f * (i - 9);
  w[13] = 0.35f;
  w[14] = back_scan;
  w[15] = w[static_cast<size_t>(identity - 1)];
  return w;
}

TEST(Telemetry, FindsThePhaseTheLevelsAndTheChannels) {
  for (const int phase : {0, 37, 127}) {
    SCOPED_TRACE(phase);
    const auto a = Wedges(0.30f, 0.2f, 2), b = Wedges(0.30f, 0.45f, 4);
    const TBuilt built = Build(3 * kFrame + 50, phase, a, b);
    const TLinePicture picture(built.Envelope, built.Track, apt::kLineWords);
    const std::optional<TTelemetry> t = ReadTelemetry(picture);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Phase, phase);
    EXPECT_GT(t->Correlation, 0.999);
    for (int w = 0; w < 16; ++w) {
      EXPECT_NEAR(t->A.Wedges[static_cast<size_t>(w)], a[static_cast<size_t>(w)], 1e-5) << w;
      EXPECT_NEAR(t->B.Wedges[static_cast<size_t>(w)], b[static_cast<size_t>(w)], 1e-5) << w;
    }
    EXPECT_EQ(t->A.Channel, TAvhrrChannel::Ch2);
    EXPECT_EQ(t->B.Channel, TAvhrrChannel::Ch4);
    EXPECT_NEAR(t->A.Space, 0.05, 1e-6);
    EXPECT_NEAR(t->B.Space, 0.95, 1e-6);
    // Wedge 9 is count 0, wedge 8 count 1020, and wedge 4 half-way.
    EXPECT_NEAR(t->B.WedgeCount(9), 0, 1e-3);
    EXPECT_NEAR(t->B.WedgeCount(8), 1020, 1e-3);
    EXPECT_NEAR(t->B.WedgeCount(4), 510, 1e-2);
  }
}

TEST(Telemetry, OneSpoiltFrameMovesNothing) {
  const auto a = Wedges(0.30f, 0.2f, 1), b = Wedges(0.30f, 0.45f, 6);
  TBuilt built = Build(5 * kFrame, 10, a, b);
  // A burst of noise over the thermometer wedges of the second frame, in both fields.
  for (int line = 10 + kFrame + 72; line < 10 + kFrame + 104; ++line) {
    float* row = &built.Envelope[static_cast<size_t>(line) * apt::kLineWords];
    std::fill(row + apt::kTelemetryA, row + apt::kSyncB, 0.9f);
    std::fill(row + apt::kTelemetryB, row + apt::kLineWords, 0.9f);
  }
  const TLinePicture picture(built.Envelope, built.Track, apt::kLineWords);
  const std::optional<TTelemetry> t = ReadTelemetry(picture);
  ASSERT_TRUE(t);
  for (int w = 9; w < 13; ++w) {
    EXPECT_NEAR(t->B.Wedges[static_cast<size_t>(w)], b[static_cast<size_t>(w)], 1e-5) << w;
    EXPECT_LT(t->B.Frames[static_cast<size_t>(w)], 5);  // the spoilt frame was dropped
  }
  EXPECT_EQ(t->A.Channel, TAvhrrChannel::Ch1);
  EXPECT_EQ(t->B.Channel, TAvhrrChannel::Ch3B);
}

// Wedge 16 repeats wedge 1, 2, 3, 4, 5 or 6 for channel 1, 2, 3A, 4, 5 or 3B: 3A (reflected
// light, a day channel) and 3B (emitted, a night one) must not be confused, as whatever follows
// (which field is infrared, whether there is a visible picture) turns on it.
TEST(Telemetry, WedgeSixteenNamesEachChannel) {
  const struct {
    int Wedge;
    TAvhrrChannel Channel;
  } cases[] = {
      {1, TAvhrrChannel::Ch1},     {2, TAvhrrChannel::Ch2},     {3, TAvhrrChannel::Ch3A},
      {4, TAvhrrChannel::Ch4},     {5, TAvhrrChannel::Ch5},     {6, TAvhrrChannel::Ch3B},
      {7, TAvhrrChannel::Unknown}, {8, TAvhrrChannel::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Wedge);
    EXPECT_EQ(ChannelOfIdentityWedge(c.Wedge), c.Channel);
    // Read from a picture, in either field, beside a field that names another channel.
    const int other = c.Wedge == 4 ? 2 : 4;
    for (const bool in_a : {true, false}) {
      const auto named = Wedges(0.30f, 0.45f, c.Wedge), beside = Wedges(0.30f, 0.45f, other);
      const TBuilt built = Build(2 * kFrame + 20, 5, in_a ? named : beside, in_a ? beside : named);
      const std::optional<TTelemetry> t =
          ReadTelemetry(TLinePicture(built.Envelope, built.Track, apt::kLineWords));
      ASSERT_TRUE(t);
      const TTelemetryField& field = in_a ? t->A : t->B;
      EXPECT_EQ(field.IdentityWedge, c.Wedge);
      EXPECT_EQ(field.Channel, c.Channel);
      EXPECT_EQ((in_a ? t->B : t->A).Channel, other == 4 ? TAvhrrChannel::Ch4 : TAvhrrChannel::Ch2);
    }
  }
}

TEST(Telemetry, NothingWithoutAFrameOrAStaircase) {
  const auto a = Wedges(0.30f, 0.2f, 2), b = Wedges(0.30f, 0.45f, 4);
  const TBuilt short_pass = Build(kFrame - 1, 0, a, b);
  EXPECT_FALSE(ReadTelemetry(TLinePicture(short_pass.Envelope, short_pass.Track, apt::kLineWords)));
  std::array<float, 16> flat{};
  flat.fill(0.4f);
  const TBuilt none = Build(3 * kFrame, 0, flat, flat);
  EXPECT_FALSE(ReadTelemetry(TLinePicture(none.Envelope, none.Track, apt::kLineWords)));
  // An identity that matches no wedge 1 .. 6 names no channel.
  auto odd = Wedges(0.30f, 0.45f, 4);
  odd[15] = 0.1f + 0.8f * 7.5f / 8;
  const TBuilt unknown = Build(3 * kFrame, 0, a, odd);
  const std::optional<TTelemetry> t =
      ReadTelemetry(TLinePicture(unknown.Envelope, unknown.Track, apt::kLineWords));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->B.Channel, TAvhrrChannel::Unknown);
}

// A synthesised pass of one grey (field A 0.5, field B the synthesiser's infrared of it) at an
// SNR, read as the decoder reads it: the counts the calibration takes, and the mean grey of
// field A after the noise reduction.
struct TNoisyReading {
  double Blackbody = 0, Space = 0;
  std::array<double, 4> Thermometers{};
  double Grey = 0;
};

TNoisyReading ReadNoisyPass(double snr_db, uint64_t seed = 1) {
  static const synth::TPicture flat{apt::kImageWords, 1, std::vector<float>(apt::kImageWords, 0.5f)};
  synth::TSynthOptions o;
  o.Duration = 900;
  o.SnrDb = snr_db;
  o.Seed = seed;
  o.Picture = &flat;
  const synth::TRecording recording = synth::Synthesise(o);
  const std::vector<float> envelope = SynthEnvelope(recording);
  const TLineTrack track = FindAptLines(envelope, "pass");
  const TLinePicture picture(envelope, track, apt::kLineWords);
  const std::optional<TTelemetry> t = ReadTelemetry(picture);
  const std::optional<TLevels> levels = WedgeLevels(picture);
  EXPECT_TRUE(t && levels);
  if (!t || !levels) return {};
  TNoisyReading r;
  r.Blackbody = t->B.WedgeCount(15);
  r.Space = t->B.Count(t->B.Space);
  for (int i = 0; i < 4; ++i) r.Thermometers[static_cast<size_t>(i)] = t->B.WedgeCount(10 + i);
  TAptFields fields(picture);
  fields.ReduceNoise();
  const TGreyMap map(*levels, 1.0);
  double sum = 0;
  size_t count = 0;
  for (size_t line = 4; line + 4 < fields.Lines(); ++line) {
    const float* row = fields.Row(0, line);
    for (int x = 16; x < apt::kImageWords - 16; ++x) sum += map(row[x]), ++count;
  }
  r.Grey = sum / static_cast<double>(count);
  return r;
}

// Noise lifts the envelope of dark levels far more than that of bright ones: read as they come,
// wedge 9 (black) rises and every count and grey between black and white sinks, the blackbody
// count by a tenth at 10 dB. A wedge, the space strip and smooth ground must read at 10 and 8 dB
// what they read at 30 dB: each count within 1 % of the true one, the grey within one level.
TEST(Telemetry, CountsAndGreysReadTheSameInNoiseAsInAStrongSignal) {
  const synth::TAptThermal thermal{synth::TAptThermalOptions{}};
  const double blackbody = 1020.0 * thermal.BlackbodyLevel();
  const double space = thermal.Options().SpaceCount;
  const TNoisyReading strong = ReadNoisyPass(30);
  EXPECT_NEAR(strong.Grey, 127.5, 1.0);
  // The noise of each seed moves a wedge its own way; dark wedges, black above all, move most.
  const struct {
    double SnrDb;
    uint64_t Seed;
  } cases[] = {{10, 1}, {8, 1}, {8, 2}, {8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SnrDb << " dB, seed " << c.Seed);
    const TNoisyReading r = ReadNoisyPass(c.SnrDb, c.Seed);
    EXPECT_NEAR(r.Blackbody, blackbody, 0.01 * blackbody);
    EXPECT_NEAR(r.Space, space, 0.01 * space);
    // The blackbody's temperature is the thermometers' mean. Their counts lie a fifth of the
    // way up from black, so black's own error is twice the share of them it is of the
    // blackbody's count: 2 % here.
    double read = 0, truth = 0;
    for (int i = 0; i < 4; ++i)
      read += r.Thermometers[static_cast<size_t>(i)] / 4, truth += 1020.0 * thermal.ThermometerLevel(i) / 4;
    EXPECT_NEAR(read, truth, 0.02 * truth);
    EXPECT_NEAR(r.Grey, strong.Grey, 1.0);
  }
}

}  // namespace
}  // namespace pellmark::decoder
