#pragma once
// 8-bit greyscale JPEG through libjpeg. Raises EDecodeError (naming `name`) on any library or
// I/O error; the caller's TAtomicOutput then drops the partial file.
#include <cstdio>
#include <string>

#include "decoder/RowSource.hpp"

namespace pellmark::decoder {

// quality 1 .. 100.
void WriteJpeg(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, int quality,
               const TRowSource& rows);

}  // namespace pellmark::decoder
