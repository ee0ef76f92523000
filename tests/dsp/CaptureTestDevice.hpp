#pragma once
// A capture device for machines without a sound card: ALSA's own file plugin over its null
// device, reading the frames it "records" from a raw file. While the object lives, ALSA reads
// only the configuration written here (ALSA_CONFIG_PATH) and the wave input opens this device
// (PELLMARK_CAPTURE_DEVICE), so neither the machine's sound setup nor a sound server matters.
//
// Each opening of the device reads the file from its first frame. The null device always has
// a full ring ready, so a started capture delivers blocks as fast as they are read; past the
// end of the file the frames are undefined, so tests look only at blocks inside it.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dsp/CaptureDispatcher.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::test {

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class CaptureTestDevice {
 public:
  static constexpr const char* kName = "pellmark_test_capture";

  // samples: 16-bit stereo frames, interleaved L, R.
  explicit CaptureTestDevice(const std::vector<int16_t>& samples)
      : raw_(WriteFile(dir_ / "in.raw", Samples16(samples)).string()),
        config_(WriteFile(dir_ / "asound.conf", Config(raw_)).string()),
        config_path_("ALSA_CONFIG_PATH", config_),
        device_("PELLMARK_CAPTURE_DEVICE", kName) {}

  // Frames (i, -i) for i = 0, 1, ...: every frame shows where it came from.
  static std::vector<int16_t> Ramp(int32_t frames) {
    std::vector<int16_t> v;
    for (int32_t i = 0; i < frames; ++i) {
      v.push_back(static_cast<int16_t>(i % 32768));
      v.push_back(static_cast<int16_t>(-(i % 32768)));
    }
    return v;
  }

 private:
  static std::string Config(const std::string& raw) {
    std::string config = std::string("pcm.") + kName + " {\n";
    config += "  type file\n";
    config += "  slave.pcm { type null }\n";
    config += "  file \"/dev/null\"\n";
    config += "  infile \"" + raw + "\"\n";
    config += "  format raw\n";
    config += "}\n";
    return config;
  }

  TempDir dir_;
  std::string raw_;
  std::string config_;
  ScopedEnv config_path_;
  ScopedEnv device_;
};

// Runs the owner's event loop until done() holds or the rounds run out; returns done().
inline bool Pump(pellmark::dsp::TCaptureDispatcher& dispatcher, const std::function<bool()>& done,
                 int rounds = 50) {
  for (int i = 0; i < rounds && !done(); ++i) dispatcher.WaitAndHandleEvents(200);
  return done();
}

}  // namespace pellmark::test
