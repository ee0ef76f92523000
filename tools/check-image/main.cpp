// pellmark-check-image: reads each PNG and JPEG named, whole and strictly (libpng to its end
// chunk, libjpeg to its end marker; any warning of either library counts), and says what each
// is or what is wrong with it. Exits 0 only when every file passed.
#include <cstdio>
#include <cstring>
#include <exception>

#include "image/ImageReader.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(
        "Usage: pellmark-check-image FILE...\n"
        "Reads each PNG (.png) and JPEG (.jpg, .jpeg) whole and strictly; exits 1 if any fails.\n",
        argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      const pellmark::image::TImage image = pellmark::image::ReadImageStrictly(argv[i]);
      std::printf("%s: %d x %d, %d channel(s) of %d bits\n", argv[i], image.Width, image.Height,
                  image.Channels, image.Depth);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "pellmark-check-image: %s\n", error.what());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
