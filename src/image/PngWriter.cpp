#include "image/PngWriter.hpp"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "image/ImageError.hpp"

namespace pellmark::image {

namespace {

constexpr int kLevel = 1;
// libpng's default of 8 KiB costs a write call per few rows of a product.
constexpr size_t kBufferBytes = 256 * 1024;

struct TPng {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char error[200] = "";
  ~TPng() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPng*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}

// A writer's warnings are about what it was given (a text chunk too long, say); we give none.
void OnWarning(png_structp, png_const_charp) {}

int ColourType(TPngKind kind) {
  switch (kind) {
    case TPngKind::Rgb8:
      return PNG_COLOR_TYPE_RGB;
    case TPngKind::Rgba8:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case TPngKind::Grey8:
    case TPngKind::Grey16:
      break;
  }
  return PNG_COLOR_TYPE_GRAY;
}

// libpng reports errors by longjmp back here; nothing with a destructor lives in this frame.
bool WriteAll(TPng& state, std::FILE* file, uint32_t width, uint32_t height, TPngKind kind, const TRows& rows,
              uint8_t* row) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_init_io(state.png, file);
  png_set_IHDR(state.png, state.info, width, height, kind == TPngKind::Grey16 ? 16 : 8, ColourType(kind),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(state.png, kLevel);
  // After the Sub filter a satellite picture is small differences whose Huffman codes carry
  // nearly all the gain: matches of runs alone are faster than deflate's full search, and the
  // files come out smaller too (a pass's products: 9.6 MB against 10.7).
  png_set_compression_strategy(state.png, Z_RLE);
  png_set_compression_buffer_size(state.png, kBufferBytes);
  png_set_filter(state.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(state.png, state.info);
  for (uint32_t y = 0; y < height; ++y) {
    rows(y, row);
    png_write_row(state.png, row);
  }
  png_write_end(state.png, state.info);
  return true;
}

}  // namespace

int PngPixelBytes(TPngKind kind) {
  switch (kind) {
    case TPngKind::Grey16:
      return 2;
    case TPngKind::Rgb8:
      return 3;
    case TPngKind::Rgba8:
      return 4;
    case TPngKind::Grey8:
      break;
  }
  return 1;
}

void WritePng(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngKind kind,
              const TRows& rows) {
  if (width == 0 || height == 0) {
    throw EImageError(name + ": cannot write the PNG image: it has no pixels (" + std::to_string(width) +
                      " by " + std::to_string(height) + ")");
  }
  TPng state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw EImageError(name + ": cannot write the PNG image: out of memory");
  std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(PngPixelBytes(kind)));
  if (!WriteAll(state, file, width, height, kind, rows, row.data())) {
    throw EImageError(name + ": cannot write the PNG image: " + state.error);
  }
  if (std::fflush(file) != 0 || std::ferror(file)) {
    throw EImageError(name + ": cannot write the PNG image: " + std::strerror(errno));
  }
}

}  // namespace pellmark::image
