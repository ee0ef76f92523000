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
// Bad input: a file libsndfile cannot open or read raises TImportError with its reason.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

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
  double Seconds() const { return SampleRate > 0 ? static_cast<double>(Frames) / SampleRate : 0.0; }
};

struct TConversion {
  int64_t FramesWritten = 0;
  int64_t Clipped = 0;  // samples beyond full scale
};

// What the file holds, without reading its sound.
TSoundInfo ReadSoundInfo(const std::filesystem::path& path);

// Writes the converted sound to an open, empty file descriptor (which stays open).
TConversion ConvertRecording(const std::filesystem::path& source, int out_fd);

// The file-name extensions (lower case, no dot) of the formats libsndfile reads here.
bool IsSoundFileExtension(std::string extension);

}  // namespace pellmark::import
