#pragma once
// Recordings in other recorders' formats for the import tests: the synthesiser's signal
// written through libsndfile in any format it writes.
#include <sndfile.h>

#include <filesystem>

#include "synth/Synth.hpp"

namespace pellmark::test {

// The synthesised recording (its Channels copies of each sample) as format (SF_FORMAT_...).
void WriteSoundFile(const std::filesystem::path& path, const synth::TRecording& recording, int format);

struct TSoundFileFacts {
  int SampleRate = 0;
  int Channels = 0;
  int Format = 0;
  sf_count_t Frames = 0;
};
TSoundFileFacts ReadSoundFileFacts(const std::filesystem::path& path);

}  // namespace pellmark::test
