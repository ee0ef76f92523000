#include "decoder/Palettes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pellmark::decoder {

namespace {

double Smoothstep(double from, double to, double x) {
  const double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(255 * std::clamp(v, 0.0, 1.0))); }

TRgb FromHsv(double hue_degrees, double s, double v) {
  const double h = std::fmod(hue_degrees, 360.0) / 60.0;
  const int sector = static_cast<int>(h);
  const double f = h - sector;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0:
      return {Byte(v), Byte(t), Byte(p)};
    case 1:
      return {Byte(q), Byte(v), Byte(p)};
    case 2:
      return {Byte(p), Byte(v), Byte(t)};
    case 3:
      return {Byte(p), Byte(q), Byte(v)};
    case 4:
      return {Byte(t), Byte(p), Byte(v)};
    default:
      return {Byte(v), Byte(p), Byte(q)};
  }
}

// Rows of 5 bits, the top row first, the leftmost pixel the highest bit.
struct TGlyph {
  char Letter;
  uint8_t Rows[7];
};

constexpr TGlyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'^', {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const TGlyph* Glyph(char c) {
  for (const TGlyph& g : kGlyphs) {
    if (g.Letter == c) return &g;
  }
  return nullptr;
}

}  // namespace

TRgb ThermalColour(double celsius) {
  const double u = std::clamp((celsius - kThermalColdest) / (kThermalWarmest - kThermalColdest), 0.0, 1.0);
  const double saturation = u >= 0.1 ? 0.9 : 0.25 + (0.9 - 0.25) * u / 0.1;
  return FromHsv(270.0 * (1.0 - u), saturation, 1.0);
}

double Coldness(double celsius) { return std::clamp(-celsius / 60.0, 0.0, 1.0); }

double ColdnessOfGrey(double infrared_grey) { return Smoothstep(0.55, 0.9, infrared_grey); }

TRgb McirColour(bool land, double kelvin, double clear_kelvin) {
  constexpr double kZeroCelsius = 273.15;
  const double k = Smoothstep(clear_kelvin - 4, clear_kelvin - 20, kelvin);
  const double grey = 0.70 + 0.30 * Smoothstep(clear_kelvin - 20, clear_kelvin - 60, kelvin);
  const double dry = Smoothstep(kZeroCelsius + 5, kZeroCelsius + 35, kelvin);
  const double green[3] = {0.22, 0.46, 0.16}, brown[3] = {0.60, 0.46, 0.26}, sea[3] = {0.08, 0.22, 0.52};
  TRgb out{};
  for (size_t c = 0; c < 3; ++c) {
    const double ground = land ? green[c] + dry * (brown[c] - green[c]) : sea[c];
    out[c] = Byte(ground * (1 - k) + grey * k);
  }
  return out;
}

TRgb FalseColour(double visible, double coldness) {
  const double v = std::clamp(visible, 0.0, 1.0), c = std::clamp(coldness, 0.0, 1.0);
  const double land = Smoothstep(0.10, 0.22, v);
  const double cloud = std::max(Smoothstep(0.30, 0.65, v), 0.9 * Smoothstep(0.35, 0.8, c));
  const double sea[3] = {0.03 + 0.15 * v, 0.10 + 0.35 * v, 0.30 + 0.70 * v};
  const double ground[3] = {0.20 + 0.90 * v, 0.38 + 0.60 * v, 0.10 + 0.40 * v};
  const double tint[3] = {0.70, 0.85, 1.00};
  const double grey = 0.35 + 0.65 * v;
  TRgb rgb{};
  for (int i = 0; i < 3; ++i) {
    const double top = grey * (1 - c + c * tint[i]);
    const double surface = sea[i] * (1 - land) + ground[i] * land;
    rgb[static_cast<size_t>(i)] = Byte(top * cloud + surface * (1 - cloud));
  }
  return rgb;
}

int TextWidth(const char* text, int scale) {
  const int n = static_cast<int>(std::strlen(text));
  return n == 0 ? 0 : (6 * n - 1) * scale;
}

void DrawText(uint8_t* rgb, int width, int height, int x, int y, const char* text, int scale, TRgb colour) {
  for (int i = 0; text[i] != '\0'; ++i) {
    const TGlyph* g = Glyph(text[i]);
    if (g == nullptr) continue;
    const int left = x + 6 * i * scale;
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 5; ++c) {
        if (!(g->Rows[r] & (0x10 >> c))) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            const int px = left + c * scale + dx, py = y + r * scale + dy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            std::memcpy(rgb + 3 * (static_cast<size_t>(py) * width + px), colour.data(), 3);
          }
        }
      }
    }
  }
}

}  // namespace pellmark::decoder
