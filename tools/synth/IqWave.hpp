#pragma once
// An I/Q recording as SDR tools write it: a two-channel WAV, the in-phase half of each complex
// sample in the first channel and the quadrature half in the second, as 16-bit PCM or 32-bit
// float. Samples are scaled by `scale` on the way; 16-bit ones beyond full scale are clipped
// and counted (float ones are kept as they are). The file is written a block at a time and
// appears under its name whole or not at all.
#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/AtomicFile.hpp"

namespace pellmark::synth {

class TIqWaveWriter {
 public:
  // bits: 16 (PCM) or 32 (float). Throws std::invalid_argument for other bits or a rate below
  // 1, std::runtime_error naming the file when it cannot be made.
  TIqWaveWriter(const std::filesystem::path& path, int sample_rate, int bits, float scale);
  ~TIqWaveWriter();
  TIqWaveWriter(const TIqWaveWriter&) = delete;
  TIqWaveWriter& operator=(const TIqWaveWriter&) = delete;

  // Throws std::runtime_error naming the file when it cannot be written.
  void Write(std::span<const std::complex<float>> samples);
  // Writes the header's sizes and names the file.
  void Commit();

  int64_t Frames() const { return frames_; }
  int64_t Clipped() const { return clipped_; }

 private:
  std::string name_;
  int bits_;
  float scale_;
  platform::TAtomicFile file_;
  void* sound_ = nullptr;  // SNDFILE
  std::vector<short> pcm_;
  std::vector<float> floats_;
  int64_t frames_ = 0;
  int64_t clipped_ = 0;
};

}  // namespace pellmark::synth
