#pragma once
// PNG images of the products beyond 8-bit grey: 16-bit grey and 8-bit RGB, written row by row
// from a callback like WritePng. A 16-bit row holds each value as two bytes, most significant
// first (PNG's order; PutGrey16 stores one). Same settings and errors as WritePng.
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
