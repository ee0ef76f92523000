/*
 * Streams an image through libpng to an open file with a single row buffer, so memory does not
 * grow with the height. A libpng error travels in two steps: the handler stores the message in the
 * state and jumps back into WriteAll, which returns false, and WritePng then throws from its own
 * frame, where destructors run as usual.
 */
#include "decoder/PngWriter.hpp"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

// Owns both libpng structures. The destructor also serves when either could not be created, since
// libpng accepts a null one here.
struct TPng {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char error[200] = "";
  ~TPng() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// Must not return, because libpng does not expect to go on after an error. The message is copied
// first, cut to 199 characters.
void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPng*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp back here; nothing with a destructor lives in this frame.
bool WriteAll(TPng& state, std::FILE* file, uint32_t width, uint32_t height, int type, const TRowSource& rows,
              uint8_t* row) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_init_io(state.png, file);
  png_set_IHDR(state.png, state.info, width, height, 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(state.png, 1);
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

void WritePng(std::FILE* file, const std::string& name, uint32_t width, uint32_t height,
              const TRowSource& rows) {
  WritePng(file, name, width, height, TPngColour::Grey, rows);
}

void WritePng(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, TPngColour colour,
              const TRowSource& rows) {
  const int type = colour == TPngColour::Rgba  ? PNG_COLOR_TYPE_RGB_ALPHA
                   : colour == TPngColour::Rgb ? PNG_COLOR_TYPE_RGB
                                               : PNG_COLOR_TYPE_GRAY;
  TPng state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  // One test covers both allocations: info stays null when png is null.
  if (state.info == nullptr) throw EDecodeError(name + ": cannot write the PNG image: out of memory");
  // The enumerator's value is the number of bytes a pixel takes: 909 columns of Rgba need 3636.
  std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(colour));
  if (!WriteAll(state, file, width, height, type, rows, row.data())) {
    throw EDecodeError(name + ": cannot write the PNG image: " + state.error);
  }
}

}  // namespace pellmark::decoder
