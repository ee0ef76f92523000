#pragma once
// A grey picture to carry as a recording's image content.
#include <filesystem>
#include <vector>

namespace pellmark::synth {

// Row-major grey levels, 0 = black .. 1 = white.
struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<float> Grey;
};

// Reads a PNG of any colour type and depth as grey (libpng's colour-to-grey conversion;
// transparent parts read as if laid on black). Throws std::runtime_error naming the file when
// it cannot be read as a PNG.
TPicture LoadPicture(const std::filesystem::path& path);

// The picture's colours as separate pictures: one for a grey PNG, red, green and blue for a
// colour one (transparent parts as if laid on black). Throws as LoadPicture does.
std::vector<TPicture> LoadPictureColours(const std::filesystem::path& path);

}  // namespace pellmark::synth
