// The strict PNG and JPEG readers on arbitrary bytes: scripts/check-images hands them whatever
// lies in a folder. Both readers see every input (each refuses the other's signature at once).
// Beyond the sanitizers' findings, an image they accept must hold exactly its declared samples,
// of a depth and channel count the readers promise.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.hpp"
#include "image/ImageError.hpp"
#include "image/ImageReader.hpp"

namespace {

using namespace pellmark::image;

struct TInput {
  int fd = -1;
  std::string path;
};

const TInput& Input() {
  static const TInput input = [] {
    TInput made;
    made.fd = memfd_create("fuzz_image_reader", 0);
    if (made.fd < 0) std::abort();
    made.path = "/proc/self/fd/" + std::to_string(made.fd);
    return made;
  }();
  return input;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckImage(const TImage& image, bool png) {
  Check(image.Width > 0 && image.Height > 0);
  Check(image.Channels >= 1 && image.Channels <= 4);
  Check(png ? (image.Depth == 8 || image.Depth == 16) : image.Depth == 8);
  Check(image.Values.size() == static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) *
                                   static_cast<size_t>(image.Channels));
  if (image.Depth == 8) {
    for (const uint16_t value : image.Values) Check(value <= 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TInput& input = Input();
  if (ftruncate(input.fd, 0) != 0 || pwrite(input.fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  try {
    CheckImage(ReadPngStrictly(input.path), true);
  } catch (const EImageError&) {
  }
  try {
    CheckImage(ReadJpegStrictly(input.path), false);
  } catch (const EImageError&) {
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
