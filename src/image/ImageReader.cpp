#include "image/ImageReader.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "image/ImageError.hpp"
#include "image/JpegErrors.hpp"

namespace pellmark::image {

namespace {

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

TFile Open(const std::string& path) {
  TFile file(std::fopen(path.c_str(), "rb"));
  if (!file) throw EImageError(path + ": cannot open the image: " + std::strerror(errno));
  return file;
}

void ExpectEndOfFile(std::FILE* file, const std::string& path) {
  if (std::fgetc(file) != EOF) throw EImageError(path + ": there are bytes after the end of the image");
}

struct TPngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  char error[256] = "";
  ~TPngRead() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// A warning is a fault too: libpng warns, and goes on, about what other readers refuse.
void OnPngProblem(png_structp png, png_const_charp message) {
  auto* state = static_cast<TPngRead*>(png_get_error_ptr(png));
  std::snprintf(state->error, sizeof state->error, "%s", message);
  png_longjmp(png, 1);
}

// Every sample is held twice while an image is read, so a header that claims more than any
// picture this project checks is refused before anything is made for it: a few bytes would
// otherwise ask for gigabytes.
constexpr uint64_t kMaxImageSamples = uint64_t{1} << 27;

// Empty when an image of these dimensions is taken.
std::string TooLarge(uint64_t width, uint64_t height, uint64_t channels) {
  if (width * height * channels <= kMaxImageSamples) return {};
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) + " with " +
         std::to_string(channels) + " channel(s), more than the " + std::to_string(kMaxImageSamples) +
         " samples read here";
}

// The decoded rows, all of them: an interlaced image fills each row over several passes.
struct TPngRows {
  std::vector<uint8_t> data;
  std::vector<png_bytep> rows;
  std::string too_large;
};

// libpng reports errors by longjmp back here; nothing with a destructor is made in this frame
// after the jump point is set.
bool ReadPngInto(TPngRead& state, std::FILE* file, TImage& image, TPngRows& buffer) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_init_io(state.png, file);
  png_set_crc_action(state.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(state.png, state.info);
  const int depth = png_get_bit_depth(state.png, state.info);
  const int type = png_get_color_type(state.png, state.info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(state.png);
  if (depth < 8) png_set_expand(state.png);
  png_set_interlace_handling(state.png);
  png_read_update_info(state.png, state.info);
  image.Width = static_cast<int>(png_get_image_width(state.png, state.info));
  image.Height = static_cast<int>(png_get_image_height(state.png, state.info));
  image.Channels = png_get_channels(state.png, state.info);
  image.Depth = png_get_bit_depth(state.png, state.info);
  buffer.too_large = TooLarge(static_cast<uint64_t>(image.Width), static_cast<uint64_t>(image.Height),
                              static_cast<uint64_t>(image.Channels));
  if (!buffer.too_large.empty()) return false;
  const size_t row_bytes = png_get_rowbytes(state.png, state.info);
  buffer.data.resize(row_bytes * static_cast<size_t>(image.Height));
  buffer.rows.resize(static_cast<size_t>(image.Height));
  for (size_t y = 0; y < buffer.rows.size(); ++y) buffer.rows[y] = buffer.data.data() + y * row_bytes;
  png_read_image(state.png, buffer.rows.data());
  const size_t samples = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Channels);
  image.Values.resize(samples * static_cast<size_t>(image.Height));
  for (int y = 0; y < image.Height; ++y) {
    const uint8_t* row = buffer.rows[static_cast<size_t>(y)];
    uint16_t* out = &image.Values[static_cast<size_t>(y) * samples];
    for (size_t i = 0; i < samples; ++i) {
      out[i] = image.Depth == 16 ? static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]) : row[i];
    }
  }
  png_read_end(state.png, state.info);
  return true;
}

struct TJpegRead {
  jpeg_decompress_struct cinfo{};
  TJpegErrors errors;
  std::string too_large;
  bool created = false;
  size_t unread = 0;
  ~TJpegRead() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

bool ReadJpegInto(TJpegRead& state, std::FILE* file, TImage& image, std::vector<uint8_t>& row) {
  if (setjmp(state.errors.Jump)) return false;
  jpeg_create_decompress(&state.cinfo);
  state.created = true;
  jpeg_stdio_src(&state.cinfo, file);
  jpeg_read_header(&state.cinfo, TRUE);
  // Before libjpeg itself allocates for the image (a progressive one's whole coefficients).
  state.too_large = TooLarge(state.cinfo.image_width, state.cinfo.image_height,
                             static_cast<uint64_t>(state.cinfo.num_components));
  if (!state.too_large.empty()) return false;
  jpeg_start_decompress(&state.cinfo);
  image.Width = static_cast<int>(state.cinfo.output_width);
  image.Height = static_cast<int>(state.cinfo.output_height);
  image.Channels = state.cinfo.output_components;
  image.Depth = 8;
  const size_t samples = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Channels);
  row.resize(samples);
  image.Values.resize(samples * static_cast<size_t>(image.Height));
  while (state.cinfo.output_scanline < state.cinfo.output_height) {
    const size_t y = state.cinfo.output_scanline;
    JSAMPROW pointer = row.data();
    jpeg_read_scanlines(&state.cinfo, &pointer, 1);
    std::copy(row.begin(), row.end(), image.Values.begin() + static_cast<std::ptrdiff_t>(y * samples));
  }
  jpeg_finish_decompress(&state.cinfo);
  // libjpeg reads ahead: what it holds past the end marker is still in its buffer.
  state.unread = state.cinfo.src->bytes_in_buffer;
  return true;
}

bool EndsWith(const std::string& path, const char* extension) {
  const size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  return std::equal(path.end() - static_cast<std::ptrdiff_t>(n), path.end(), extension,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

TImage ReadPngStrictly(const std::string& path) {
  const TFile file = Open(path);
  TPngRead state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngProblem, OnPngProblem);
  if (state.png != nullptr) state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) throw EImageError(path + ": cannot read the PNG image: out of memory");
  TImage image;
  TPngRows rows;
  if (!ReadPngInto(state, file.get(), image, rows)) {
    if (!rows.too_large.empty()) throw EImageError(path + ": " + rows.too_large);
    throw EImageError(path + ": not a valid PNG image: " + state.error);
  }
  ExpectEndOfFile(file.get(), path);
  return image;
}

TImage ReadJpegStrictly(const std::string& path) {
  const TFile file = Open(path);
  TJpegRead state;
  // Strict: a warning is an error.
  UseJpegErrors(*reinterpret_cast<j_common_ptr>(&state.cinfo), state.errors, true);
  TImage image;
  std::vector<uint8_t> row;
  if (!ReadJpegInto(state, file.get(), image, row)) {
    if (!state.too_large.empty()) throw EImageError(path + ": " + state.too_large);
    throw EImageError(path + ": not a valid JPEG image: " + state.errors.Text);
  }
  if (state.unread > 0) throw EImageError(path + ": there are bytes after the end of the image");
  ExpectEndOfFile(file.get(), path);
  return image;
}

TImage ReadImageStrictly(const std::string& path) {
  if (EndsWith(path, ".png")) return ReadPngStrictly(path);
  if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) return ReadJpegStrictly(path);
  throw EImageError(path + ": not a PNG or JPEG name (.png, .jpg, .jpeg)");
}

}  // namespace pellmark::image
