#pragma once
// Windows bitmap encoding of a palettised canvas: a 14-byte file header, a 40-byte
// BITMAPINFOHEADER, the palette as blue-green-red-zero quads, then the rows bottom row first,
// each padded with zeros to a multiple of four bytes, 8 bits a pixel, uncompressed, at
// 72 dots an inch.
#include <cstdint>
#include <string>
#include <vector>

#include "orbelin/Canvas.hpp"

namespace pellmark::orbelin {

struct TRgb {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
};

// The whole file. The palette holds 1 to 256 colours; every pixel must index into it.
// Throws std::invalid_argument for an empty canvas or a palette of the wrong size.
std::string EncodeBmp(const TCanvas& canvas, const std::vector<TRgb>& palette);

}  // namespace pellmark::orbelin
