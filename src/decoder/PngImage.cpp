/*
 * Turns rows from a callback into a complete PNG file in three stages: filter, compress, write.
 * The rows are fetched once each from the top down and filtered into one buffer that holds the
 * whole image, so memory grows with width times height. That buffer is compressed in one call, and
 * only then is the first byte written, so a failure in the callback or the compressor leaves the
 * file untouched. The signature comes first, then the three chunks in the order PNG demands.
 */
#include "decoder/PngImage.hpp"

#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kLevel = 1;
// PNG's number for the Sub filter. It goes in front of each row, and a reader undoes the filter
// row by row from it.
constexpr uint8_t kSubFilter = 1;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void WriteChunk(std::FILE* file, const std::string& name, const char type[4], const uint8_t* data,
                size_t size) {
  // PNG limits a chunk's length to 2^31 - 1, although the field has 32 bits.
  if (size > 0x7FFFFFFFu) throw EDecodeError(name + ": cannot write the PNG image: it is too large");
  std::vector<uint8_t> head;
  PutBigEndian(head, static_cast<uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uint32_t crc = libdeflate_crc32(0, type, 4);
  crc = libdeflate_crc32(crc, data, size);
  std::vector<uint8_t> tail;
  PutBigEndian(tail, crc);
  // The test for size keeps the null pointer of an empty chunk out of fwrite.
  if (std::fwrite(head.data(), 1, head.size(), file) != head.size() ||
      (size > 0 && std::fwrite(data, 1, size, file) != size) ||
      std::fwrite(tail.data(), 1, tail.size(), file) != tail.size()) {
    throw EDecodeError(name + ": cannot write the PNG image: " + std::strerror(errno));
  }
}

struct TCompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

int PngPixelBytes(TPngKind kind) {
  switch (kind) {
    case TPngKind::Grey16:
      return 2;
    case TPngKind::Rgb8:
      return 3;
    case TPngKind::Grey8:
      break;
  }
  return 1;
}

void WritePngImage(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngKind kind,
                   const TPngRows& rows) {
  const size_t bpp = static_cast<size_t>(PngPixelBytes(kind));
  const size_t row_bytes = static_cast<size_t>(width) * bpp;
  std::vector<uint8_t> row(row_bytes);
  // Each row takes one byte more for its filter type: 909 pixels of Grey16 make 1 + 1818 bytes.
  std::vector<uint8_t> filtered((row_bytes + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    rows(y, row.data());
    uint8_t* out = &filtered[(row_bytes + 1) * y];
    out[0] = kSubFilter;
    // The first pixel has no left neighbour and is stored as it is; the minimum covers a width of
    // 0.
    for (size_t i = 0; i < std::min(bpp, row_bytes); ++i) out[1 + i] = row[i];
    // Each byte has the same byte of the pixel before it taken away, modulo 256: 10 after 250 is
    // stored as 16.
    for (size_t i = bpp; i < row_bytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
  }
  const std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor(
      libdeflate_alloc_compressor(kLevel));
  if (!compressor) throw EDecodeError(name + ": cannot write the PNG image: out of memory");
  std::vector<uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
  // IDAT must hold a zlib stream, not bare deflate data, hence the zlib calls for both bound and
  // compression.
  const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                               compressed.data(), compressed.size());
  if (size == 0) throw EDecodeError(name + ": cannot write the PNG image: compression failed");

  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature) {
    throw EDecodeError(name + ": cannot write the PNG image: " + std::strerror(errno));
  }
  std::vector<uint8_t> header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header.push_back(kind == TPngKind::Grey16 ? 16 : 8);  // bit depth
  header.push_back(kind == TPngKind::Rgb8 ? 2 : 0);     // colour type: truecolour or grey
  header.push_back(0);                                  // deflate
  header.push_back(0);                                  // adaptive filtering
  header.push_back(0);                                  // no interlace
  WriteChunk(file, name, "IHDR", header.data(), header.size());
  WriteChunk(file, name, "IDAT", compressed.data(), size);
  WriteChunk(file, name, "IEND", nullptr, 0);
}

}  // namespace pellmark::decoder
