#pragma once
// Arbitrary audio for the targets that drive a whole decode or analysis: the first byte of an
// input picks a layout, the rest are the samples, repeated when they are too few to reach the
// stages the target is after and cut at a bound so one input cannot run for minutes. The
// file goes to one memory file, reached by path through /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellmark::fuzz {

struct TWaveLayout {
  uint32_t Rate;
  uint16_t Channels;
  uint16_t Bits;
};

inline constexpr TWaveLayout kLayouts[] = {
    {11025, 1, 16}, {11025, 2, 16}, {11025, 1, 8}, {11025, 2, 8}, {48000, 1, 16}, {8000, 1, 16},
};

class TFuzzWave {
 public:
  TFuzzWave() : fd_(memfd_create("fuzz_audio", 0)) {
    if (fd_ < 0) {
      std::perror("fuzz: memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& Path() const { return path_; }

  // Writes the file: layout from selector, samples from bytes, at least min_seconds (by
  // repeating) and at most max_seconds.
  TWaveLayout Write(uint8_t selector, const uint8_t* bytes, size_t size, double min_seconds,
                    double max_seconds) {
    const TWaveLayout layout = kLayouts[selector % std::size(kLayouts)];
    const size_t frame_bytes = layout.Channels * layout.Bits / 8;
    const size_t rate_bytes = layout.Rate * frame_bytes;
    size_t data_bytes =
        std::min(size, static_cast<size_t>(max_seconds * rate_bytes)) / frame_bytes * frame_bytes;
    if (size > 0)
      data_bytes =
          std::max(data_bytes, static_cast<size_t>(min_seconds * rate_bytes) / frame_bytes * frame_bytes);
    std::string file;
    file.reserve(44 + data_bytes);
    auto le = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) file += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    file += "RIFF";
    le(static_cast<uint32_t>(36 + data_bytes), 4);
    file += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(layout.Channels, 2);
    le(layout.Rate, 4);
    le(static_cast<uint32_t>(rate_bytes), 4);
    le(static_cast<uint32_t>(frame_bytes), 2);
    le(layout.Bits, 2);
    file += "data";
    le(static_cast<uint32_t>(data_bytes), 4);
    for (size_t i = 0; i < data_bytes && size > 0; ++i) file += static_cast<char>(bytes[i % size]);
    if (ftruncate(fd_, 0) != 0 ||
        pwrite(fd_, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) {
      std::perror("fuzz: cannot write the memory file");
      std::abort();
    }
    return layout;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace pellmark::fuzz
