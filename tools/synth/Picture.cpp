#include "synth/Picture.hpp"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pellmark::synth {

TPicture LoadPicture(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string name = path.string();
  auto fail = [&](const char* what) {
    const std::string message = "cannot read " + name + " as a PNG picture: " + what;
    png_image_free(&image);
    return std::runtime_error(message);
  };
  if (!png_image_begin_read_from_file(&image, name.c_str())) throw fail(image.message);
  image.format = PNG_FORMAT_GRAY;
  if (image.width == 0 || image.height == 0) throw fail("empty picture");
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) throw fail(image.message);

  TPicture picture;
  picture.Width = static_cast<int>(image.width);
  picture.Height = static_cast<int>(image.height);
  picture.Grey.resize(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) picture.Grey[i] = static_cast<float>(grey[i]) / 255.0f;
  png_image_free(&image);
  return picture;
}

}  // namespace pellmark::synth
