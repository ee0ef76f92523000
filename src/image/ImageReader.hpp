#pragma once
// Strict reads of whole PNG and JPEG files, for checking what the writers made: every row and
// everything after them up to the end of the file is read, and any error or warning of the
// library (a bad CRC, a truncated stream, corrupt data libjpeg would paper over, bytes after
// the end) is an EImageError naming the file and the library's words. A reader that stops at
// the last row cannot see a file whose end is broken, which most viewers refuse. Interlaced
// PNGs are read as their rows. An image of more than 2^27 samples is refused before anything
// is made for it: it is no picture of this project, and its few bytes of header would otherwise
// ask for gigabytes.
#include <cstdint>
#include <string>
#include <vector>

namespace pellmark::image {

struct TImage {
  int Width = 0, Height = 0;
  int Channels = 0;              // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  int Depth = 0;                 // bits a sample: 8 or 16 (PNGs of fewer bits are widened to 8)
  std::vector<uint16_t> Values;  // row-major, Channels a pixel
  uint16_t At(int x, int y, int channel = 0) const {
    return Values[(static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) *
                      static_cast<size_t>(Channels) +
                  static_cast<size_t>(channel)];
  }
};

TImage ReadPngStrictly(const std::string& path);
TImage ReadJpegStrictly(const std::string& path);
// By the name's extension: .png, or .jpg / .jpeg (any case); anything else is an EImageError.
TImage ReadImageStrictly(const std::string& path);

}  // namespace pellmark::image
