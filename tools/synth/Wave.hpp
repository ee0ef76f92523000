#pragma once
// A recording in memory and its WAV file. The file is plain PCM: 8-bit unsigned or 16-bit
// signed little-endian, one or two channels, every channel carrying the same sample, values
// rounded to nearest and clipped at full scale.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pellmark::synth {

struct TRecording {
  int SampleRate = 0;
  int Channels = 0;
  int Bits = 0;
  std::vector<float> Samples;  // one per frame, -1 .. 1
};

// The whole RIFF/WAVE file. Throws std::invalid_argument for channels other than 1 or 2, bits
// other than 8 or 16, a sample rate below 1, or a data chunk that does not fit 32 bits.
std::vector<uint8_t> EncodeWave(const TRecording& recording);

// Writes EncodeWave's bytes; throws std::runtime_error naming the file when it cannot.
void WriteWave(const std::filesystem::path& path, const TRecording& recording);

}  // namespace pellmark::synth
