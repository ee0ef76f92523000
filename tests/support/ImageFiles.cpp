#include "support/ImageFiles.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "image/PngWriter.hpp"

namespace pellmark::test {

image::TImage ReadImageFile(const std::filesystem::path& path) {
  try {
    return image::ReadImageStrictly(path.string());
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
    return {};
  }
}

void WriteGreyPng(const std::filesystem::path& path, int width, int height,
                  const std::vector<uint8_t>& grey) {
  ASSERT_EQ(grey.size(), static_cast<size_t>(width) * static_cast<size_t>(height)) << path;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  ASSERT_TRUE(file) << path << ": " << std::strerror(errno);
  try {
    image::WritePng(file.get(), path.string(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    image::TPngKind::Grey8, [&](uint32_t y, uint8_t* row) {
                      std::memcpy(row, &grey[static_cast<size_t>(y) * static_cast<size_t>(width)],
                                  static_cast<size_t>(width));
                    });
  } catch (const std::exception& error) {
    FAIL() << error.what();
  }
}

std::vector<uint8_t> GreyBytes(const image::TImage& image, const std::filesystem::path& path) {
  if (image.Channels != 1 || image.Depth != 8) {
    ADD_FAILURE() << path << ": " << image.Channels << " channels of " << image.Depth
                  << " bits, not 8-bit grey";
    return {};
  }
  return {image.Values.begin(), image.Values.end()};
}

}  // namespace pellmark::test
