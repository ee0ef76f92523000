#include "import/SoundFiles.hpp"

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace pellmark::test {

void WriteSoundFile(const std::filesystem::path& path, const synth::TRecording& recording, int format) {
  std::filesystem::create_directories(path.parent_path());
  SF_INFO info{};
  info.samplerate = recording.SampleRate;
  info.channels = recording.Channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr)
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  std::vector<float> frames;
  frames.reserve(recording.Samples.size() * static_cast<size_t>(recording.Channels));
  for (const float s : recording.Samples)
    frames.insert(frames.end(), static_cast<size_t>(recording.Channels), s);
  sf_writef_float(file, frames.data(), static_cast<sf_count_t>(recording.Samples.size()));
  sf_close(file);
}

void WriteTwoChannels(const std::filesystem::path& path, int rate, double seconds, bool stereo) {
  std::filesystem::create_directories(path.parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr)
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> samples(2 * frames);
  for (size_t k = 0; k < frames; ++k) {
    const double phase = 2 * std::numbers::pi * 10000.0 * static_cast<double>(k) / rate;
    samples[2 * k] = 0.5f * static_cast<float>(std::cos(phase)) + noise(random);
    samples[2 * k + 1] = stereo ? samples[2 * k] : 0.5f * static_cast<float>(std::sin(phase)) + noise(random);
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
  sf_close(file);
}

TSoundFileFacts ReadSoundFileFacts(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  sf_close(file);
  return {info.samplerate, info.channels, info.format, info.frames};
}

}  // namespace pellmark::test
