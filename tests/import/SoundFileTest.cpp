// Other recorders' sound in the controller's form: 11025 Hz, one channel, 16-bit PCM WAV,
// recognised by the analyser as what the same signal synthesised at 11025 Hz is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "analysis/SignalAnalysis.hpp"
#include "import/SoundFile.hpp"
#include "import/SoundFiles.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::import {
namespace {

namespace fs = std::filesystem;

// Converts source into out through an open descriptor, as the importer does.
TConversion Convert(const fs::path& source, const fs::path& out) {
  const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  const TConversion result = ConvertRecording(source, fd);
  ::close(fd);
  return result;
}

analysis::TSatelliteClass Classify(const fs::path& path) {
  dsp::TSignalAverage average;
  for (const float position : {0.5f, 0.4f, 0.6f}) {
    int32_t tone = 0;
    float elapsed = 0;
    const analysis::TSatelliteClass found =
        analysis::AnalyseFile(path.string(), false, position, tone, &average, elapsed, nullptr);
    if (found != analysis::scUnknown) return found;
  }
  return analysis::scUnknown;
}

struct TFormatCase {
  const char* Name;
  int SampleRate;
  int Channels;
  int Format;
};

const TFormatCase kFormats[] = {
    {"48 kHz stereo float WAV", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"20.8 kHz mono 24-bit FLAC", 20800, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"44.1 kHz stereo 16-bit FLAC", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
};

TEST(SoundFile, OtherRecordersFilesKeepTheirClassAfterConversion) {
  const test::TempDir dir;
  // NOAA and Okean take the analyser's two ways (one line a second, two a second).
  for (const synth::TSynthClass c : {synth::TSynthClass::NOAA, synth::TSynthClass::Okean}) {
    synth::TSynthOptions options;
    options.Class = c;
    options.Duration = 62;
    const fs::path original = dir / "original.wav";
    synth::WriteWave(original, synth::Synthesise(options));
    const analysis::TSatelliteClass expected = Classify(original);
    ASSERT_NE(expected, analysis::scUnknown) << synth::SynthClassKey(c);

    for (const TFormatCase& format : kFormats) {
      SCOPED_TRACE(std::string(synth::SynthClassKey(c)) + " as " + format.Name);
      options.SampleRate = format.SampleRate;
      synth::TRecording recording = synth::Synthesise(options);
      recording.Channels = format.Channels;
      const fs::path source = dir / "source.snd";
      test::WriteSoundFile(source, recording, format.Format);
      const fs::path out = dir / "converted.wav";
      const TConversion conversion = Convert(source, out);

      const test::TSoundFileFacts facts = test::ReadSoundFileFacts(out);
      EXPECT_EQ(facts.SampleRate, 11025);
      EXPECT_EQ(facts.Channels, 1);
      EXPECT_EQ(facts.Format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
      EXPECT_EQ(facts.Frames, conversion.FramesWritten);
      EXPECT_NEAR(static_cast<double>(facts.Frames), 62 * 11025.0, 2.0);
      EXPECT_EQ(conversion.Clipped, 0);
      EXPECT_EQ(Classify(out), expected);
    }
  }
}

TEST(SoundFile, AtTheTargetRateSamplesComeThroughUnchanged) {
  const test::TempDir dir;
  std::vector<int16_t> left, stereo;
  for (int i = 0; i < 3000; ++i) {
    const int16_t s = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.01)));
    left.push_back(s);
    stereo.push_back(s);
    stereo.push_back(s);
  }
  test::WriteFile(dir / "mono.wav", test::PcmWav({}, test::Samples16(left)));
  test::WriteFile(dir / "stereo.wav", test::PcmWav({.Channels = 2}, test::Samples16(stereo)));
  for (const char* name : {"mono.wav", "stereo.wav"}) {
    SCOPED_TRACE(name);
    Convert(dir / name, dir / "out.wav");
    const std::string bytes = test::ReadFile(dir / "out.wav");
    ASSERT_GE(bytes.size(), 44 + left.size() * 2);
    EXPECT_EQ(bytes.substr(bytes.size() - left.size() * 2), test::Samples16(left));
  }
}

TEST(SoundFile, SoundBeyondFullScaleIsClippedAndCounted) {
  const test::TempDir dir;
  synth::TRecording loud{11025, 1, 0, {0.5f, 1.5f, -2.0f, 1.0f, -1.0f, NAN}};
  test::WriteSoundFile(dir / "loud.wav", loud, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const TConversion conversion = Convert(dir / "loud.wav", dir / "out.wav");
  EXPECT_EQ(conversion.Clipped, 3);  // 1.5, -2.0 and NaN; +1.0 is full scale
  const std::string bytes = test::ReadFile(dir / "out.wav");
  EXPECT_EQ(bytes.substr(bytes.size() - 12), test::Samples16({16384, 32767, -32768, 32767, -32768, -32768}));
}

TEST(SoundFile, WhatLibsndfileCannotReadIsAnErrorWithItsReason) {
  const test::TempDir dir;
  test::WriteFile(dir / "text.wav", "not a recording at all");
  test::WriteFile(dir / "cut.wav", test::Riff("fmt "));
  for (const char* name : {"text.wav", "cut.wav", "missing.wav"}) {
    SCOPED_TRACE(name);
    try {
      ReadSoundInfo(dir / name);
      FAIL() << "no error";
    } catch (const TImportError& e) {
      EXPECT_NE(std::string(e.what()).find("not a sound file libsndfile reads"), std::string::npos)
          << e.what();
    }
  }
}

TEST(SoundFile, ExtensionsOfTheFormatsLibsndfileReads) {
  for (const char* yes : {"wav", "WAV", "flac", "ogg", "aiff", "aif"})
    EXPECT_TRUE(IsSoundFileExtension(yes)) << yes;
  for (const char* no : {"raw", "txt", "png", ""}) EXPECT_FALSE(IsSoundFileExtension(no)) << no;
}

}  // namespace
}  // namespace pellmark::import
