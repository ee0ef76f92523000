#include "decoder/PngImage.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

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

void OnWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here; nothing with a destructor lives in this frame.
bool WriteAll(TPng& state, std::FILE* file, uint32_t width, uint32_t height, TPngKind kind,
              const TPngRows& rows, uint8_t* row) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_init_io(state.png, file);
  const int depth = kind == TPngKind::Grey16 ? 16 : 8;
  const int colour = kind == TPngKind::Rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(state.png, state.info, width, height, depth, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(state.png, 1);
  png_set_compression_strategy(state.png, Z_HUFFMAN_ONLY);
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
    case TPngKind::Grey8:
      break;
  }
  return 1;
}

void WritePngImage(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngKind kind,
                   const TPngRows& rows) {
  TPng state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw EDecodeError(name + ": cannot write the PNG image: out of memory");
  std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(PngPixelBytes(kind)));
  if (!WriteAll(state, file, width, height, kind, rows, row.data())) {
    throw EDecodeError(name + ": cannot write the PNG image: " + state.error);
  }
}

}  // namespace pellmark::decoder
