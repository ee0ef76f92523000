#include "synth/Picture.hpp"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pellmark::synth {
namespace {

// The PNG read in `format` (PNG_FORMAT_GRAY or PNG_FORMAT_RGB), or, with `colour_if_any`, in
// RGB exactly when the file holds colour; one picture per channel of what was read.
std::vector<TPicture> Read(const std::filesystem::path& path, bool colour_if_any) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string name = path.string();
  auto fail = [&](const char* what) {
    const std::string message = "cannot read " + name + " as a PNG picture: " + what;
    png_image_free(&image);
    return std::runtime_error(message);
  };
  if (!png_image_begin_read_from_file(&image, name.c_str())) throw fail(image.message);
  const bool colour = colour_if_any && (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  if (image.width == 0 || image.height == 0) throw fail("empty picture");
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) throw fail(image.message);

  const size_t channels = colour ? 3 : 1;
  std::vector<TPicture> pictures(channels);
  for (size_t c = 0; c < channels; ++c) {
    TPicture& picture = pictures[c];
    picture.Width = static_cast<int>(image.width);
    picture.Height = static_cast<int>(image.height);
    picture.Grey.resize(pixels.size() / channels);
    for (size_t i = 0; i < picture.Grey.size(); ++i) {
      picture.Grey[i] = static_cast<float>(pixels[i * channels + c]) / 255.0f;
    }
  }
  png_image_free(&image);
  return pictures;
}

}  // namespace

TPicture LoadPicture(const std::filesystem::path& path) { return std::move(Read(path, false).front()); }

std::vector<TPicture> LoadPictureColours(const std::filesystem::path& path) { return Read(path, true); }

}  // namespace pellmark::synth
