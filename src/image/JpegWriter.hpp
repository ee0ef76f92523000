#pragma once
// Every JPEG the project writes: 8-bit grey (or, when asked, RGB: three bytes a pixel) through
// libjpeg, row by row from a callback.
// Raises EImageError naming `name` on any library or I/O error; the caller's atomic output then
// drops the partial file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/Rows.hpp"

namespace pellmark::image {

// quality 1 .. 100.
void WriteJpeg(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, int quality,
               const TRows& rows, bool colour = false);

}  // namespace pellmark::image
