// The decoder's own readers of outside files, the WAV reader and the bitmap reader, on
// arbitrary bytes. Both take paths, so each input is written to one memory file and read back
// through /proc/self/fd. A refusal is an exception with a message; anything else the
// sanitizers catch, and a reader must never yield more frames than the header declared.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "FuzzSupport.hpp"
#include "decoder/BmpReader.hpp"
#include "decoder/WavReader.hpp"

namespace {

struct TMemoryFile {
  TMemoryFile() : fd(memfd_create("fuzz_decoder", 0)) {
    if (fd < 0) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Fill(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  }
  int fd;
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMemoryFile file;
  file.Fill(data, size);

  try {
    pellmark::decoder::TWavReader reader(file.path);
    const auto& info = reader.Info();
    std::vector<float> frames(4096 * std::max<size_t>(info.Channels, 1));
    uint64_t total = 0;
    for (size_t n; (n = reader.Read(frames.data(), 4096)) > 0;) total += n;
    if (!info.OpenEnded && total > info.Frames) std::abort();
  } catch (const std::exception&) {
  }

  try {
    const pellmark::decoder::TGreyImage image = pellmark::decoder::ReadBmp(file.path);
    if (image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height) std::abort();
  } catch (const std::exception&) {
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
