#include "synth/IqWave.hpp"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace pellmark::synth {
namespace {

SNDFILE* Sound(void* p) { return static_cast<SNDFILE*>(p); }

}  // namespace

TIqWaveWriter::TIqWaveWriter(const std::filesystem::path& path, int sample_rate, int bits, float scale)
    : name_(path.string()),
      bits_(bits),
      scale_(scale),
      file_(
          (bits == 16 || bits == 32) && sample_rate >= 1
              ? name_
              : throw std::invalid_argument("an I/Q WAV is 16-bit or 32-bit float at a rate of 1 Hz or more"),
          platform::TAtomicMode::amReplace) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
  sound_ = sf_open_fd(file_.Fd(), SFM_WRITE, &info, SF_FALSE);
  if (sound_ == nullptr)
    throw std::runtime_error("cannot write " + name_ + " (" + sf_strerror(nullptr) + ")");
}

TIqWaveWriter::~TIqWaveWriter() {
  if (sound_ != nullptr) sf_close(Sound(sound_));
}

void TIqWaveWriter::Write(std::span<const std::complex<float>> samples) {
  const size_t n = samples.size();
  sf_count_t written = 0;
  if (bits_ == 16) {
    pcm_.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const float parts[2] = {samples[i].real() * scale_, samples[i].imag() * scale_};
      for (int k = 0; k < 2; ++k) {
        float v = std::nearbyint(parts[k] * 32767.0f);
        if (v > 32767.0f || v < -32767.0f) {
          ++clipped_;
          v = v > 0 ? 32767.0f : -32767.0f;
        }
        pcm_[2 * i + static_cast<size_t>(k)] = static_cast<short>(v);
      }
    }
    written = sf_writef_short(Sound(sound_), pcm_.data(), static_cast<sf_count_t>(n));
  } else {
    floats_.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      floats_[2 * i] = samples[i].real() * scale_;
      floats_[2 * i + 1] = samples[i].imag() * scale_;
    }
    written = sf_writef_float(Sound(sound_), floats_.data(), static_cast<sf_count_t>(n));
  }
  if (written != static_cast<sf_count_t>(n))
    throw std::runtime_error("cannot write " + name_ + " (" + sf_strerror(Sound(sound_)) + ")");
  frames_ += static_cast<int64_t>(n);
}

void TIqWaveWriter::Commit() {
  // Closing writes the final chunk sizes into the header.
  sf_write_sync(Sound(sound_));
  const int status = sf_close(Sound(sound_));
  sound_ = nullptr;
  if (status != 0) throw std::runtime_error("cannot finish " + name_);
  file_.Commit();
}

}  // namespace pellmark::synth
