#pragma once
// Every PNG the project writes: 8-bit grey, 16-bit grey, 8-bit RGB and RGBA, through libpng,
// row by row from a callback. A pass's products are several large images written on every
// decode, so the settings are the fast ones: zlib level 1 with run-length matches only, and the
// Sub filter alone (it suits satellite pictures, whose neighbours along a line are alike), keep
// most of the size of the slower settings at a fraction of their time.
//
// Raises EImageError naming `name` on any library or I/O error; the caller's atomic output then
// drops the partial file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/Rows.hpp"

namespace pellmark::image {

enum class TPngKind { Grey8, Grey16, Rgb8, Rgba8 };

// Bytes a pixel takes in a row of the kind.
int PngPixelBytes(TPngKind kind);

void WritePng(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngKind kind,
              const TRows& rows);

// A 16-bit row holds each value as two bytes, most significant first (PNG's order).
inline void PutGrey16(uint8_t* row, uint32_t x, uint16_t value) {
  row[2 * x] = static_cast<uint8_t>(value >> 8);
  row[2 * x + 1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace pellmark::image
