/*
 * Serialises an indexed canvas into one in-memory BMP string. All input checks come first, so no
 * bytes are produced for a picture that is refused; then the sizes are computed, since the headers
 * state them ahead of the data, and headers, palette and rows are appended strictly in file order.
 */
#include "orbelin/BmpWriter.hpp"

#include <stdexcept>

namespace pellmark::orbelin {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr int32_t kPixelsPerMetre = 2835;  // 72 dots an inch

// BMP fields are little-endian, so the bytes are split off by shifting, low byte first, and the
// result does not depend on the host's byte order.
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

std::string EncodeBmp(const TCanvas& canvas, const std::vector<TRgb>& palette) {
  if (canvas.Width <= 0 || canvas.Height <= 0) throw std::invalid_argument("bitmap: the picture is empty");
  if (palette.empty() || palette.size() > 256)
    throw std::invalid_argument("bitmap: a palette holds 1 to 256 colours");
  for (const uint8_t index : canvas.Pixels) {
    if (index >= palette.size()) throw std::invalid_argument("bitmap: a pixel lies outside the palette");
  }

  // Rounds the width up to a multiple of four: 2080 stays 2080, while 5 becomes (5 + 3) & ~3 = 8,
  // which leaves 3 padding bytes a row.
  const uint32_t stride = (static_cast<uint32_t>(canvas.Width) + 3) & ~3u;
  const uint32_t pixel_bytes = stride * static_cast<uint32_t>(canvas.Height);
  const uint32_t palette_bytes = static_cast<uint32_t>(palette.size()) * 4;
  // Where the pixels begin; with 4 colours that is 14 + 40 + 16 = 70.
  const uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes + palette_bytes;

  std::string out;
  out.reserve(offset + pixel_bytes);
  out += "BM";
  Put32(out, offset + pixel_bytes);
  Put32(out, 0);  // two reserved words
  Put32(out, offset);

  Put32(out, kInfoHeaderBytes);
  Put32(out, static_cast<uint32_t>(canvas.Width));
  Put32(out, static_cast<uint32_t>(canvas.Height));  // positive: bottom row first
  Put16(out, 1);                                     // planes
  Put16(out, 8);                                     // bits a pixel
  Put32(out, 0);                                     // BI_RGB, uncompressed
  Put32(out, pixel_bytes);
  Put32(out, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(out, static_cast<uint32_t>(kPixelsPerMetre));
  Put32(out, static_cast<uint32_t>(palette.size()));  // colours used
  Put32(out, 0);                                      // all of them matter

  for (const TRgb& c : palette) {
    out.push_back(static_cast<char>(c.Blue));
    out.push_back(static_cast<char>(c.Green));
    out.push_back(static_cast<char>(c.Red));
    out.push_back(0);
  }

  const size_t padding = stride - static_cast<uint32_t>(canvas.Width);
  // The canvas is stored top row first and the positive height promises bottom row first, hence
  // the countdown.
  for (int y = canvas.Height - 1; y >= 0; --y) {
    const uint8_t* row = canvas.Pixels.data() + static_cast<size_t>(y) * canvas.Width;
    out.append(reinterpret_cast<const char*>(row), static_cast<size_t>(canvas.Width));
    out.append(padding, '\0');
  }
  return out;
}

}  // namespace pellmark::orbelin
