#include "image/JpegWriter.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "image/ImageError.hpp"
#include "image/JpegErrors.hpp"

namespace pellmark::image {

namespace {

struct TJpeg {
  jpeg_compress_struct cinfo{};
  TJpegErrors errors;
  bool created = false;
  ~TJpeg() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// libjpeg reports errors by longjmp back here; nothing with a destructor lives in this frame.
bool WriteAll(TJpeg& state, std::FILE* file, uint32_t width, uint32_t height, int quality, const TRows& rows,
              bool colour, uint8_t* row) {
  if (setjmp(state.errors.Jump)) return false;
  jpeg_create_compress(&state.cinfo);
  state.created = true;
  jpeg_stdio_dest(&state.cinfo, file);
  state.cinfo.image_width = width;
  state.cinfo.image_height = height;
  state.cinfo.input_components = colour ? 3 : 1;
  state.cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&state.cinfo);
  jpeg_set_quality(&state.cinfo, quality, TRUE);
  jpeg_start_compress(&state.cinfo, TRUE);
  for (uint32_t y = 0; y < height; ++y) {
    rows(y, row);
    JSAMPROW pointer = row;
    jpeg_write_scanlines(&state.cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&state.cinfo);
  return true;
}

}  // namespace

void WriteJpeg(std::FILE* file, const std::string& name, uint32_t width, uint32_t height, int quality,
               const TRows& rows, bool colour) {
  if (width == 0 || height == 0) {
    throw EImageError(name + ": cannot write the JPEG image: it has no pixels (" + std::to_string(width) +
                      " by " + std::to_string(height) + ")");
  }
  TJpeg state;
  UseJpegErrors(*reinterpret_cast<j_common_ptr>(&state.cinfo), state.errors, false);
  std::vector<uint8_t> row(size_t{width} * (colour ? 3 : 1));
  if (!WriteAll(state, file, width, height, quality, rows, colour, row.data())) {
    throw EImageError(name + ": cannot write the JPEG image: " + state.errors.Text);
  }
  if (std::fflush(file) != 0 || std::ferror(file)) {
    throw EImageError(name + ": cannot write the JPEG image: " + std::strerror(errno));
  }
}

}  // namespace pellmark::image
