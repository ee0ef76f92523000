// Line sync of NOAA passes whose recording clock runs fast or slow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include "SynthEnvelope.hpp"
#include "decoder/AptFormat.hpp"
#include "decoder/AptSync.hpp"
#include "decoder/DecodeError.hpp"
#include "synth/Synth.hpp"

namespace pellmark::decoder {
namespace {

// A sound card or a resampling chain puts the whole transmission that many ppm fast or slow
// against the recording's header rate, and the user does not know by how much. Every line must
// be found where it lies: a track that keeps the nominal length slants the picture by 2
// samples a line at 1000 ppm, or finds no sync at all. When the true rate is given the
// envelope is already at the nominal rate and the lines must be straight at the nominal length.
TEST(AptSync, LinesStayStraightUnderAClockError) {
  const struct {
    double Ppm;
    std::optional<double> SnrDb;
    bool RateGiven;
  } cases[] = {
      {-1500, std::nullopt, false},
      {-1000, std::nullopt, false},
      {1000, std::nullopt, false},
      {1500, std::nullopt, false},
      {-1500, 10.0, false},
      {1500, 10.0, false},
      {700, 0.0, false},
      {0, 0.0, false},
      {1500, 20.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ppm << " ppm, " << (c.SnrDb ? *c.SnrDb : 99) << " dB"
                                    << (c.RateGiven ? ", true rate given" : ""));
    synth::TSynthOptions o;
    o.Duration = 120;
    o.SnrDb = c.SnrDb;
    o.ClockPpm = c.Ppm;
    const synth::TRecording recording = synth::Synthesise(o);
    const double scale = 1 + c.Ppm * 1e-6;
    const double input_rate = c.RateGiven ? recording.SampleRate / scale : recording.SampleRate;
    const std::vector<float> envelope = SynthEnvelope(recording, input_rate);
    TLineTrack track;
    try {
      track = FindAptLines(envelope, "pass");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    const double length = c.RateGiven ? apt::kLineWords : apt::kLineWords / scale;
    const size_t lines = track.Starts.size();
    EXPECT_NEAR(static_cast<double>(lines), static_cast<double>(envelope.size()) / length, 2.0);
    EXPECT_GT(track.Measured, static_cast<int>(0.9 * static_cast<double>(lines)));
    // Line k lies k true lengths after the first: the sync column stays within a sample.
    double worst = 0;
    for (size_t k = 0; k < lines; ++k)
      worst = std::max(worst, std::abs(track.Starts[k] - track.Starts[0] - static_cast<double>(k) * length));
    EXPECT_LT(worst, 1.0);
  }
}

// Below about -4 dB no single line's sync stands out of the noise, but the picture is still
// there to be had: the lines must be found from their neighbours, straight at the recording's
// own clock. Noise alone, however long, must still give no lines at all.
TEST(AptSync, FindsTheLinesOfAPassTooWeakForAnyLineToShowItsSync) {
  const struct {
    double Ppm;
    double SnrDb;
    uint64_t Seed;
  } cases[] = {{0, -6, 1}, {0, -6, 3}, {1000, -6, 2}, {-1500, -6, 1}, {500, -8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ppm << " ppm, " << c.SnrDb << " dB, seed " << c.Seed);
    synth::TSynthOptions o;
    o.Duration = 120;
    o.SnrDb = c.SnrDb;
    o.ClockPpm = c.Ppm;
    o.Seed = c.Seed;
    const std::vector<float> envelope = SynthEnvelope(synth::Synthesise(o));
    TLineTrack track;
    try {
      track = FindAptLines(envelope, "pass");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    const double length = apt::kLineWords / (1 + c.Ppm * 1e-6);
    const size_t lines = track.Starts.size();
    EXPECT_NEAR(static_cast<double>(lines), static_cast<double>(envelope.size()) / length, 2.0);
    // Every line within a word of where the transmission put it: the middle of its first word,
    // half an envelope sample after the line's start.
    double worst = 0;
    for (size_t k = 0; k < lines; ++k) {
      const double offset = track.Starts[k] - 0.5 - static_cast<double>(k) * length;
      worst = std::max(worst, std::abs(std::remainder(offset, length)));
    }
    EXPECT_LT(worst, 1.0);
  }

  synth::TSynthOptions noise;
  noise.Class = synth::TSynthClass::Noise;
  noise.Duration = 200;
  for (const uint64_t seed : {1, 2, 3}) {
    noise.Seed = seed;
    const std::vector<float> envelope = SynthEnvelope(synth::Synthesise(noise));
    EXPECT_THROW(FindAptLines(envelope, "noise"), EDecodeError) << "seed " << seed;
  }
}

}  // namespace
}  // namespace pellmark::decoder
