#pragma once
// Reads a Windows bitmap as 8-bit grey (0.299 R + 0.587 G + 0.114 B for colour). Accepted:
// uncompressed 1-, 4-, 8-bit (palette), 24- and 32-bit files with a 12-byte or a 40-byte-or-
// longer info header, bottom-up or top-down, at most 32768 pixels a side. Anything else, or
// a file shorter than its pixels, raises EDecodeError naming the file.
#include <cstdint>
#include <string>
#include <vector>

namespace pellmark::decoder {

struct TGreyImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Pixels;  // row-major, top row first
};

TGreyImage ReadBmp(const std::string& path);

}  // namespace pellmark::decoder
