#include "decoder/BmpReader.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

constexpr uint32_t kMaxSide = 32768;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint8_t Grey(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
}

}  // namespace

TGreyImage ReadBmp(const std::string& path) {
  auto fail = [&](const std::string& what) { return EDecodeError(path + ": " + what); };
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fail(std::string("cannot open it: ") + std::strerror(errno));
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') throw fail("not a bitmap (no BM header)");
  const uint32_t pixels_at = Le32(&file[10]);
  const uint32_t header_size = Le32(&file[14]);
  int64_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = kRgb, palette_count = 0;
  size_t palette_entry = 4;
  if (header_size == 12) {
    width = Le16(&file[18]);
    height = static_cast<int16_t>(Le16(&file[20]));
    bits = Le16(&file[24]);
    palette_entry = 3;
  } else if (header_size >= 40 && file.size() >= 14 + 40) {
    width = static_cast<int32_t>(Le32(&file[18]));
    height = static_cast<int32_t>(Le32(&file[22]));
    bits = Le16(&file[28]);
    compression = Le32(&file[30]);
    palette_count = Le32(&file[46]);
  } else {
    throw fail("its bitmap header is not one this program reads");
  }
  const bool top_down = height < 0;
  height = std::abs(height);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) throw fail("has an unusable size");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    throw fail("has " + std::to_string(bits) + " bits a pixel, which this program does not read");
  }
  if (compression != kRgb && !(compression == kBitFields && bits == 32)) throw fail("is compressed");

  std::array<uint8_t, 256> palette{};
  if (bits <= 8) {
    const uint32_t colours = palette_count == 0 || palette_count > (1u << bits) ? 1u << bits : palette_count;
    const size_t at = 14 + header_size;
    if (at + colours * palette_entry > file.size()) throw fail("truncated inside its palette");
    for (uint32_t i = 0; i < colours; ++i) {
      const uint8_t* e = &file[at + i * palette_entry];
      palette[i] = Grey(e[2], e[1], e[0]);
    }
  }
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  if (pixels_at > file.size() || stride * static_cast<uint64_t>(height) > file.size() - pixels_at) {
    throw fail("truncated: it holds fewer pixels than its header says");
  }
  TGreyImage image;
  image.Width = static_cast<uint32_t>(width);
  image.Height = static_cast<uint32_t>(height);
  image.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = &file[pixels_at + stride * static_cast<uint64_t>(top_down ? y : height - 1 - y)];
    uint8_t* out = &image.Pixels[static_cast<size_t>(y * width)];
    for (int64_t x = 0; x < width; ++x) {
      switch (bits) {
        case 1:
          out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1];
          break;
        case 4:
          out[x] = palette[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15];
          break;
        case 8:
          out[x] = palette[row[x]];
          break;
        case 24:
          out[x] = Grey(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        default:
          out[x] = Grey(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
          break;
      }
    }
  }
  return image;
}

}  // namespace pellmark::decoder
