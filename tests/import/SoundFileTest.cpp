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

// A recorder killed just after it wrote a compressed file's header leaves a stream that
// announces its length and holds none of it; libsndfile reads it as empty without an error.
TEST(SoundFile, ACompressedFileCutOffAfterItsHeaderIsAnErrorNotAnEmptyRecording) {
  const test::TempDir dir;
  synth::TRecording recording;
  recording.SampleRate = 11025;
  recording.Channels = 1;
  recording.Bits = 16;
  recording.Samples.assign(11025, 0.0f);
  for (size_t i = 0; i < recording.Samples.size(); ++i)
    recording.Samples[i] = std::sin(0.7f * static_cast<float>(i));
  test::WriteSoundFile(dir / "whole.flac", recording, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string whole = test::ReadFile(dir / "whole.flac");
  // The first audio frame starts with the sync code 0xFFF8, after the metadata.
  const size_t frames = whole.find("\xff\xf8", 42);
  ASSERT_NE(frames, std::string::npos);
  test::WriteFile(dir / "cut.flac", whole.substr(0, frames));

  const TSoundInfo info = ReadSoundInfo(dir / "cut.flac");
  EXPECT_EQ(info.HeaderFrames, 11025);
  EXPECT_EQ(info.Frames, 0);
  try {
    Convert(dir / "cut.flac", dir / "out.wav");
    FAIL() << "converted to " << fs::file_size(dir / "out.wav") << " bytes";
  } catch (const TImportError& e) {
    EXPECT_NE(std::string(e.what()).find("its header says 1.0 s, the file holds none of it"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Convert(dir / "whole.flac", dir / "out.wav").FramesWritten, 11025);
}

// A FLAC's stream info announces the whole recording however little of it the file holds,
// and libsndfile stops reading where the file stops, sometimes with an error and sometimes
// without. Wherever it is cut, the info tells the true length beside the announced one, and the
// conversion takes all that is there rather than failing on the cut.
TEST(SoundFile, ACutOffFlacTellsItsTrueLengthAndConvertsWhatIsThere) {
  const test::TempDir dir;
  synth::TRecording recording{11025, 1, 16, std::vector<float>(11025 * 8)};
  for (size_t i = 0; i < recording.Samples.size(); ++i)
    recording.Samples[i] = 0.5f * std::sin(0.7f * static_cast<float>(i)) + 0.1f * std::sin(0.013f * i);
  test::WriteSoundFile(dir / "whole.flac", recording, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string whole = test::ReadFile(dir / "whole.flac");
  const TSoundInfo whole_info = ReadSoundInfo(dir / "whole.flac");
  EXPECT_FALSE(whole_info.Truncated());
  EXPECT_EQ(whole_info.Frames, 11025 * 8);

  // Cuts at every twentieth of the file: some fall where libsndfile ends with an error.
  for (int twentieths = 2; twentieths < 20; ++twentieths) {
    const double kept = twentieths / 20.0;
    SCOPED_TRACE(kept);
    const size_t size = static_cast<size_t>(static_cast<double>(whole.size()) * kept);
    test::WriteFile(dir / "cut.flac", whole.substr(0, size));
    const TSoundInfo info = ReadSoundInfo(dir / "cut.flac");
    EXPECT_TRUE(info.Truncated());
    EXPECT_EQ(info.HeaderFrames, 11025 * 8);
    EXPECT_GT(info.Frames, 0);
    EXPECT_LT(info.Frames, 11025 * 8);
    // Compressed, the kept share of the bytes is about that share of the sound.
    EXPECT_NEAR(static_cast<double>(info.Frames) / (11025 * 8), kept, 0.15);
    EXPECT_NE(info.TruncationNote().find("its header says 8.0 s"), std::string::npos)
        << info.TruncationNote();
    const TConversion conversion = Convert(dir / "cut.flac", dir / "out.wav");
    EXPECT_EQ(conversion.FramesWritten, info.Frames);
    EXPECT_EQ(test::ReadSoundFileFacts(dir / "out.wav").Frames, info.Frames);
  }
}

// A FLAC encoder writing to a pipe cannot go back to its header: the header's length is 0,
// "unknown". The length is then what the stream holds.
TEST(SoundFile, AStreamedFlacOfUnknownLengthIsAsLongAsWhatItHolds) {
  const test::TempDir dir;
  synth::TRecording recording{11025, 1, 16, std::vector<float>(11025 * 2, 0.25f)};
  test::WriteSoundFile(dir / "whole.flac", recording, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::string flac = test::ReadFile(dir / "whole.flac");
  // The stream info's 36-bit sample count: the low four bits of byte 21 and bytes 22 to 25.
  ASSERT_EQ(flac.substr(0, 4), "fLaC");
  flac[21] = static_cast<char>(flac[21] & 0xf0);
  for (size_t i = 22; i < 26; ++i) flac[i] = 0;
  test::WriteFile(dir / "streamed.flac", flac);

  const TSoundInfo info = ReadSoundInfo(dir / "streamed.flac");
  EXPECT_EQ(info.Frames, 11025 * 2);
  EXPECT_FALSE(info.Truncated());
  EXPECT_EQ(ConvertedBytes(info), 44 + 2 * 11025 * 2);
  EXPECT_EQ(Convert(dir / "streamed.flac", dir / "out.wav").FramesWritten, 11025 * 2);
}

// What tells an SDR's I/Q baseband from stereo audio at the same rates: balanced, uncorrelated
// channels. The rate alone would take hi-fi stereo at 192 kHz for I/Q.
TEST(SoundFile, IqBasebandIsToldFromStereoAudioByItsChannelsAndItsRate) {
  const test::TempDir dir;
  struct Case {
    const char* Name;
    int Rate;
    bool Stereo;
    bool Iq;
  };
  const Case cases[] = {
      {"iq 250 kHz", 250000, false, true},
      {"iq 100 kHz", 100000, false, true},
      {"iq 300 kHz", 300000, false, true},
      {"stereo audio 192 kHz", 192000, true, false},
      {"two channels at 96 kHz", 96000, false, false},
      {"two channels at 384 kHz", 384000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = dir / (std::string(c.Name) + ".wav");
    test::WriteTwoChannels(path, c.Rate, 0.5, c.Stereo);
    EXPECT_EQ(IsIqBaseband(path), c.Iq);
    EXPECT_EQ(ReadSoundInfo(path).Iq, c.Iq);
  }
  // One live channel and one silent: a sound card's stereo, not I and Q.
  synth::TRecording left{200000, 1, 0, std::vector<float>(100000, 0.0f)};
  for (size_t k = 0; k < left.Samples.size(); ++k)
    left.Samples[k] = 0.3f * static_cast<float>(std::sin(0.3 * k));
  const fs::path one_sided = dir / "one sided.wav";
  {
    SF_INFO info{};
    info.samplerate = 200000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(one_sided.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames;
    for (const float s : left.Samples) frames.insert(frames.end(), {s, 0.0f});
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(left.Samples.size()));
    sf_close(file);
  }
  EXPECT_FALSE(IsIqBaseband(one_sided));
}

// A WAV cut off before its header's end is read as far as it goes, and says both lengths.
TEST(SoundFile, ACutOffWavTellsWhatItsHeaderSaidAndReadsWhatIsThere) {
  const test::TempDir dir;
  std::vector<int16_t> samples(11025 * 4, 1000);
  const std::string whole = test::PcmWav(test::WavFormat{}, test::Samples16(samples));
  test::WriteFile(dir / "cut.wav", whole.substr(0, 44 + 2 * 11025 * 3));
  const TSoundInfo info = ReadSoundInfo(dir / "cut.wav");
  EXPECT_TRUE(info.Truncated());
  EXPECT_EQ(info.Frames, 11025 * 3);
  EXPECT_EQ(info.HeaderFrames, 11025 * 4);
  EXPECT_EQ(info.TruncationNote(),
            "truncated: its header says 4.0 s, the file holds 3.0 s; what is there was read");
  EXPECT_EQ(Convert(dir / "cut.wav", dir / "out.wav").FramesWritten, 11025 * 3);

  test::WriteFile(dir / "whole.wav", whole);
  EXPECT_FALSE(ReadSoundInfo(dir / "whole.wav").Truncated());
  EXPECT_EQ(ReadSoundInfo(dir / "whole.wav").TruncationNote(), "");
}

// AIFF and AU announce their length in their headers too, and libsndfile trims it to what a
// cut-off file holds without a word: the header's length comes back as what it announced.
TEST(SoundFile, ACutOffAiffOrAuTellsWhatItsHeaderSaid) {
  const test::TempDir dir;
  synth::TRecording recording{11025, 2, 16, std::vector<float>(11025 * 4)};
  for (size_t i = 0; i < recording.Samples.size(); ++i) recording.Samples[i] = 0.4f * std::sin(0.3f * i);
  const struct {
    const char* Name;
    int Format;
  } formats[] = {
      {"aiff 16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"aiff 24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"au 16", SF_FORMAT_AU | SF_FORMAT_PCM_16},     {"au float", SF_FORMAT_AU | SF_FORMAT_FLOAT},
      {"au mu-law", SF_FORMAT_AU | SF_FORMAT_ULAW},
  };
  for (const auto& format : formats) {
    SCOPED_TRACE(format.Name);
    const fs::path whole = dir / (std::string(format.Name) + " whole");
    test::WriteSoundFile(whole, recording, format.Format);
    const TSoundInfo whole_info = ReadSoundInfo(whole);
    EXPECT_EQ(whole_info.Frames, 11025 * 4);
    EXPECT_FALSE(whole_info.Truncated());

    const std::string bytes = test::ReadFile(whole);
    const fs::path cut =
        test::WriteFile(dir / (std::string(format.Name) + " cut"), bytes.substr(0, bytes.size() * 3 / 4));
    const TSoundInfo info = ReadSoundInfo(cut);
    EXPECT_TRUE(info.Truncated());
    EXPECT_EQ(info.HeaderFrames, 11025 * 4);
    EXPECT_NEAR(static_cast<double>(info.Frames), 11025 * 3, 11025 * 0.05);
    EXPECT_EQ(Convert(cut, dir / "out.wav").FramesWritten, info.Frames);
  }
  // An AU written to a pipe says its length is unknown: it is as long as it is.
  test::WriteSoundFile(dir / "piped.au", recording, SF_FORMAT_AU | SF_FORMAT_PCM_16);
  std::string piped = test::ReadFile(dir / "piped.au");
  piped.replace(8, 4, "\xff\xff\xff\xff");
  test::WriteFile(dir / "piped.au", piped);
  EXPECT_FALSE(ReadSoundInfo(dir / "piped.au").Truncated());
}

TEST(SoundFile, ExtensionsOfTheFormatsLibsndfileReads) {
  for (const char* yes : {"wav", "WAV", "flac", "ogg", "aiff", "aif"})
    EXPECT_TRUE(IsSoundFileExtension(yes)) << yes;
  for (const char* no : {"raw", "txt", "png", ""}) EXPECT_FALSE(IsSoundFileExtension(no)) << no;
}

}  // namespace
}  // namespace pellmark::import
