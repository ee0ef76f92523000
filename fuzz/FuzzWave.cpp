// GetWaveFileInfo and PlayFile on arbitrary bytes. The readers take paths, so every input is
// written to one memory file and read back through /proc/self/fd. Besides the sanitizers'
// findings, the two readers must agree: a file that plays was accepted by GetWaveFileInfo,
// and never yields more frames than its data chunk declares.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.hpp"
#include "dsp/SignalProcessing.hpp"
#include "dsp/WaveCommon.hpp"

namespace {

using namespace pellmark::dsp;

const std::string& InputPath() {
  static const std::string path = [] {
    const int fd = memfd_create("fuzz_wave", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

int InputFd() { return std::atoi(InputPath().c_str() + std::strlen("/proc/self/fd/")); }

void Check(bool condition) {
  if (!condition) std::abort();
}

// Counts the whole blocks that reach the end of the chain.
class CountingSink : public TSignalProcessor {
 public:
  int64_t pairs = 0;
  void ProcessBlock(TSamplePair*, int32_t count) override { pairs += count; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = InputFd();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const std::string& path = InputPath();

  int32_t rate = 0, count = 0;
  const bool info = GetWaveFileInfo(path, rate, count);
  Check(!info || (rate > 0 && count >= 0));

  // Every read, short ones included, through the base class.
  TWaveIn in([](const std::string&, const std::string&) {});
  in.SetBufferSamples(61);
  int64_t frames = 0;
  in.SetOnData([&](TWaveHeader& header) {
    Check(header.BytesRecorded <= header.BufferLength && header.BytesRecorded % 4 == 0);
    frames += header.BytesRecorded / 4;
  });
  in.PlayFile(path, 0, 0);
  Check(frames == 0 || info);
  Check(frames <= count);

  // The whole chain, with the gain control on and a start frame taken from the input.
  TSignalSource source([](const std::string&, const std::string&) {});
  source.SetBufferSamples(16);
  source.SetChannelSelect(static_cast<TChannelSelect>(size % 6));
  TSignalAverage average;
  average.SetLength(7);
  CountingSink sink;
  source.SetDataSink(&average);
  average.SetDataSink(&sink);
  int32_t start = 0;
  if (size >= 4) std::memcpy(&start, data + size - 4, sizeof start);
  source.PlayFile(path, 0, 0);
  Check(sink.pairs <= frames);
  source.PlayFile(path, 40, start % 4096);
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
