#include "import/SoundFiles.hpp"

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

TSoundFileFacts ReadSoundFileFacts(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  sf_close(file);
  return {info.samplerate, info.channels, info.format, info.frames};
}

}  // namespace pellmark::test
