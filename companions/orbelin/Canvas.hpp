#pragma once
// An 8-bit palettised picture held top row first: each pixel is an index into the palette the
// picture is written with. Drawing outside the picture is clipped, never an error.
#include <cstdint>
#include <vector>

namespace pellmark::orbelin {

struct TCanvas {
  TCanvas(int width, int height)
      : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height) {}

  int Width;
  int Height;
  std::vector<uint8_t> Pixels;

  uint8_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  void Set(int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < Width && y < Height) Pixels[static_cast<size_t>(y) * Width + x] = colour;
  }
  // The rectangle of w x h pixels whose top left corner is (x, y), clipped.
  void Fill(int x, int y, int w, int h, uint8_t colour) {
    for (int row = y; row < y + h; ++row) {
      for (int column = x; column < x + w; ++column) Set(column, row, colour);
    }
  }
};

}  // namespace pellmark::orbelin
