#pragma once
// 8-bit greyscale (or RGB, RGBA) PNG through libpng. zlib level 1 with the Sub filter keeps most of the size
// win of the slower settings at a fraction of their time, which matters because writing the
// image is a large share of a decode. Raises EDecodeError (naming `name`) on any library or
// I/O error; the caller's TAtomicOutput then drops the partial file.
#include <cstdio>
#include <string>

#include "decoder/RowSource.hpp"

namespace pellmark::decoder {

enum class TPngColour { Grey = 1, Rgb = 3, Rgba = 4 };

// rows fill width * (bytes of the colour) bytes a row.
void WritePng(std::FILE* file, const std::string& name, uint32_t width, uint32_t height,
              const TRowSource& rows);
void WritePng(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngColour colour,
              const TRowSource& rows);

}  // namespace pellmark::decoder
