#pragma once
// The one way tests read an image: the whole file by libpng or libjpeg, to its end, where any
// error or warning of the library fails the test. A reader that stops at the last row passes
// files whose end is broken and that viewers refuse.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "image/ImageReader.hpp"

namespace pellmark::test {

// By the extension (.png, .jpg, .jpeg); an empty image after the failure it adds.
image::TImage ReadImageFile(const std::filesystem::path& path);

// An 8-bit grey PNG of `grey` (width times height bytes, top row first), by the project's writer;
// a failure when it cannot be written.
void WriteGreyPng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& grey);

// The samples of an 8-bit grey image, one byte a pixel; a failure (and nothing) for any other.
std::vector<uint8_t> GreyBytes(const image::TImage& image, const std::filesystem::path& path);

}  // namespace pellmark::test
