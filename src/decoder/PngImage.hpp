#pragma once
// PNG images of the products: 8-bit grey, 16-bit grey and 8-bit RGB, written row by row from a
// callback like WritePng. A 16-bit row holds each value as two bytes, most significant first
// (PNG's order; PutGrey16 stores one).
//
// A pass's products are several large images, and zlib's deflate costs 13 ns a byte even with
// Huffman codes alone; libdeflate's level 1 compresses as well in a fraction of the time but
// has no streaming interface, so the image is filtered (the Sub filter, which suits satellite
// pictures) into memory, compressed in one piece and written as IHDR, one IDAT and IEND.
// Raises EDecodeError naming `name` on a write error; the caller's TAtomicOutput then drops
// the partial file.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace pellmark::decoder {

enum class TPngKind { Grey8, Grey16, Rgb8 };

// Bytes a pixel takes in a row of the kind.
int PngPixelBytes(TPngKind kind);

using TPngRows = std::function<void(uint32_t index, uint8_t* row)>;

void WritePngImage(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngKind kind,
                   const TPngRows& rows);

inline void PutGrey16(uint8_t* row, uint32_t x, uint16_t value) {
  row[2 * x] = static_cast<uint8_t>(value >> 8);
  row[2 * x + 1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace pellmark::decoder
