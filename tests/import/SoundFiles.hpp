#pragma once
// Recordings in other recorders' formats for the import tests: the synthesiser's signal
// written through libsndfile in any format it writes.
#include <sndfile.h>

#include <filesystem>

#include "synth/Synth.hpp"

namespace pellmark::test {

// The synthesised recording (its Channels copies of each sample) as format (SF_FORMAT_...).
void WriteSoundFile(const std::filesystem::path& path, const synth::TRecording& recording, int format);

// Two channels of 32-bit float at rate: the I and Q of a complex tone 10 kHz off the centre
// with a little noise, as an SDR writes a baseband (what stereo audio never looks like). With
// stereo, the same sound in both channels instead.
void WriteTwoChannels(const std::filesystem::path& path, int rate, double seconds, bool stereo = false);

struct TSoundFileFacts {
  int SampleRate = 0;
  int Channels = 0;
  int Format = 0;
  sf_count_t Frames = 0;
};
TSoundFileFacts ReadSoundFileFacts(const std::filesystem::path& path);

}  // namespace pellmark::test
