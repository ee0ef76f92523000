#pragma once
// Reading other recorders' files through libsndfile and writing the controller's form: WAV,
// 16-bit PCM, one channel, 11025 samples a second. Between the two, the channels are mixed
// to one (their mean) and the rate changed by libsoxr at its very-high quality; a file already
// at 11025 Hz is not filtered at all, so its samples come through unchanged.
//
// Samples are scaled as libsndfile scales them (full scale ±1.0 for integer formats) and
// written rounded to nearest; what lies beyond full scale (float files may hold it) is clipped
// and counted. Memory stays bounded: the file is read and written a block at a time.
//
// A file that ends before its header says it does (a WAV's data chunk, a FLAC's stream info)
// is read as far as it goes; its info tells both lengths, and the conversion takes what is
// there.
//
// I/Q baseband (two channels, the in-phase and quadrature halves of an SDR's complex samples,
// at 100 to 300 kHz) is not sound: mixing it to one channel destroys it. IsIqBaseband tells
// it from stereo audio at such rates by what the two channels hold (see there).
//
// Bad input: a file libsndfile cannot open or read raises TImportError with its reason.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "lrpt/IqReader.hpp"

namespace pellmark::import {

struct TImportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kTargetRate = 11025;

struct TSoundInfo {
  int SampleRate = 0;
  int Channels = 0;
  int64_t Frames = 0;
  std::string Format;  // "WAV 32-bit float", "FLAC 16-bit", ...
  // The frames the header announces, when it announces more than the file holds; else Frames.
  int64_t HeaderFrames = 0;
  bool Iq = false;        // IsIqBaseband
  bool PlainPcm = false;  // a RIFF WAVE of 8- or 16-bit integer samples, as the analyser plays them
  double Seconds() const { return SampleRate > 0 ? static_cast<double>(Frames) / SampleRate : 0.0; }
  bool Truncated() const { return HeaderFrames > Frames; }
  // TruncatedRecordingNote for a truncated file; empty otherwise.
  std::string TruncationNote() const;
};

// The rates the LRPT road reads I/Q at.
inline constexpr int kFirstIqRate = lrpt::kFirstIqRate;
inline constexpr int kLastIqRate = lrpt::kLastIqRate;

struct TConversion {
  int64_t FramesWritten = 0;
  int64_t Clipped = 0;  // samples beyond full scale
};

// The size in bytes of the sound converted: a 44-byte header and 16-bit mono at 11025 Hz.
int64_t ConvertedBytes(const TSoundInfo& info);

// What the file holds, without reading its sound.
TSoundInfo ReadSoundInfo(const std::filesystem::path& path);

// Two channels at 100 to 300 kHz that are not one sound twice: the channels of stereo audio
// (or of a mono recording written as stereo) follow each other closely, while I and Q of a
// baseband are uncorrelated and of about equal power. A file too short to tell by its first
// second of samples goes by its rate and channels alone.
bool IsIqBaseband(const std::filesystem::path& path);

// Writes the converted sound to an open, empty file descriptor (which stays open).
TConversion ConvertRecording(const std::filesystem::path& source, int out_fd);

// The file-name extensions (lower case, no dot) of the formats libsndfile reads here.
bool IsSoundFileExtension(std::string extension);

}  // namespace pellmark::import
