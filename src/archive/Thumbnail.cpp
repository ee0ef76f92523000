#include "archive/Thumbnail.hpp"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "decoder/AptFormat.hpp"
#include "decoder/AtomicOutput.hpp"
#include "image/JpegErrors.hpp"
#include "image/JpegWriter.hpp"

namespace pellmark::archive {

namespace {

constexpr int kThumbnailQuality = 80;

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

TPicture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error(path + ": cannot read the image: " + image.message);
  }
  const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  TPicture picture;
  picture.Width = image.width;
  picture.Height = image.height;
  picture.Channels = colour ? 3 : 1;
  picture.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.Pixels.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw std::runtime_error(path + ": cannot read the image: " + message);
  }
  return picture;
}

struct TJpegReader {
  jpeg_decompress_struct cinfo{};
  image::TJpegErrors errors;
  bool created = false;
  ~TJpegReader() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// libjpeg reports errors by longjmp back here: the picture is sized before the frame is set up
// and only filled inside it, and nothing with a destructor is created in this frame.
bool ReadJpegInto(TJpegReader& state, std::FILE* file, uint32_t min_width, TPicture& picture) {
  if (setjmp(state.errors.Jump)) return false;
  jpeg_create_decompress(&state.cinfo);
  state.created = true;
  jpeg_stdio_src(&state.cinfo, file);
  jpeg_read_header(&state.cinfo, TRUE);
  const bool colour = state.cinfo.num_components == 3;
  state.cinfo.out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  unsigned denominator = 8;
  while (denominator > 1 && state.cinfo.image_width / denominator < min_width) denominator /= 2;
  state.cinfo.scale_num = 1;
  state.cinfo.scale_denom = denominator;
  jpeg_start_decompress(&state.cinfo);
  picture.Width = state.cinfo.output_width;
  picture.Height = state.cinfo.output_height;
  picture.Channels = colour ? 3 : 1;
  picture.Pixels.resize(size_t{picture.Width} * picture.Height * picture.Channels);
  while (state.cinfo.output_scanline < state.cinfo.output_height) {
    JSAMPROW row = &picture.Pixels[size_t{state.cinfo.output_scanline} * picture.Width * picture.Channels];
    jpeg_read_scanlines(&state.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&state.cinfo);
  return true;
}

TPicture ReadJpeg(const std::string& path, uint32_t min_width) {
  const std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error(path + ": cannot open the image: " + std::strerror(errno));
  TJpegReader state;
  image::UseJpegErrors(*reinterpret_cast<j_common_ptr>(&state.cinfo), state.errors, false);
  TPicture picture;
  // Sized once jpeg_start_decompress knows the size; reserve nothing before the jump point.
  if (!ReadJpegInto(state, file.get(), min_width, picture)) {
    throw std::runtime_error(path + ": cannot read the image: " + state.errors.Text);
  }
  return picture;
}

}  // namespace

TPicture ReadImage(const std::string& path, uint32_t min_width) {
  return EndsWithPng(path) ? ReadPng(path) : ReadJpeg(path, min_width);
}

TPicture Shrink(const TPicture& picture, uint32_t max_width) {
  if (picture.Width <= max_width || picture.Width == 0) return picture;
  const uint32_t channels = picture.Channels;
  TPicture small;
  small.Width = max_width;
  small.Channels = channels;
  small.Height = std::max<uint32_t>(
      1, static_cast<uint32_t>((uint64_t{picture.Height} * max_width + picture.Width / 2) / picture.Width));
  small.Pixels.resize(size_t{small.Width} * small.Height * channels);
  for (uint32_t y = 0; y < small.Height; ++y) {
    const uint32_t y0 = static_cast<uint32_t>(uint64_t{y} * picture.Height / small.Height);
    const uint32_t y1 =
        std::max(y0 + 1, static_cast<uint32_t>(uint64_t{y + 1} * picture.Height / small.Height));
    for (uint32_t x = 0; x < small.Width; ++x) {
      const uint32_t x0 = static_cast<uint32_t>(uint64_t{x} * picture.Width / small.Width);
      const uint32_t x1 =
          std::max(x0 + 1, static_cast<uint32_t>(uint64_t{x + 1} * picture.Width / small.Width));
      const uint64_t count = uint64_t{y1 - y0} * (x1 - x0);
      for (uint32_t c = 0; c < channels; ++c) {
        uint64_t sum = 0;
        for (uint32_t yy = y0; yy < y1; ++yy) {
          const uint8_t* row = &picture.Pixels[size_t{yy} * picture.Width * channels];
          for (uint32_t xx = x0; xx < x1; ++xx) sum += row[size_t{xx} * channels + c];
        }
        small.Pixels[(size_t{y} * small.Width + x) * channels + c] =
            static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  }
  return small;
}

TPicture ImageFields(const TPicture& picture) {
  namespace apt = decoder::apt;
  if (picture.Width != static_cast<uint32_t>(apt::kLineWords) || picture.Channels != 1) return picture;
  TPicture fields;
  fields.Width = 2 * apt::kImageWords;
  fields.Height = picture.Height;
  fields.Pixels.resize(size_t{fields.Width} * fields.Height);
  for (uint32_t y = 0; y < picture.Height; ++y) {
    const uint8_t* row = &picture.Pixels[size_t{y} * picture.Width];
    uint8_t* out = &fields.Pixels[size_t{y} * fields.Width];
    std::memcpy(out, row + apt::kImageA, apt::kImageWords);
    std::memcpy(out + apt::kImageWords, row + apt::kImageB, apt::kImageWords);
  }
  return fields;
}

void WriteThumbnail(const std::string& image, const std::string& thumbnail, bool replace) {
  const TPicture small = Shrink(ImageFields(ReadImage(image, kThumbnailWidth)), kThumbnailWidth);
  try {
    decoder::TAtomicOutput output(thumbnail, !replace);
    const size_t row_bytes = size_t{small.Width} * small.Channels;
    image::WriteJpeg(
        output.File(), thumbnail, small.Width, small.Height, kThumbnailQuality,
        [&small, row_bytes](uint32_t y, uint8_t* row) {
          std::memcpy(row, &small.Pixels[y * row_bytes], row_bytes);
        },
        small.Channels == 3);
    output.Commit();
  } catch (const std::exception& error) {
    throw std::runtime_error(error.what());
  }
}

}  // namespace pellmark::archive
