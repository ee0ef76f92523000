#pragma once
// The colours of the products, as functions of ours rather than tables.
//
// Thermal: a temperature t (degrees Celsius) on the scale kThermalColdest .. kThermalWarmest is
// u = (t - coldest) / (warmest - coldest), clipped to 0 .. 1, and its colour is the hue
// 270 (1 - u) degrees (violet for the coldest, through blue, cyan, green and yellow, to red for
// the warmest) at full value, with saturation 0.9 except on the coldest tenth of the scale,
// where it falls linearly to 0.25 so the coldest cloud tops turn pale, standing out from blue.
//
// False colour, from the visible level v (0 black .. 1 white, linear) and the infrared
// coldness c (0 for 0 degrees C or warmer .. 1 for -60 degrees C or colder, linear between):
//   land   l = smoothstep(0.10, 0.22, v): sea is darker than land in the visible
//   cloud  k = max(smoothstep(0.30, 0.65, v), 0.9 smoothstep(0.35, 0.8, c)): bright, or cold
//   sea    (0.03, 0.10, 0.30) + v (0.15, 0.35, 0.70);  land (0.20, 0.38, 0.10) + v (0.90, 0.60, 0.40)
//   cloud  the grey g = 0.35 + 0.65 v, tinted towards pale blue (0.70, 0.85, 1.00) g by c, so
//          cold high tops show blue-white and low warm cloud white-grey
//   colour = cloud k + (sea (1 - l) + land l) (1 - k), each channel clipped to 0 .. 1.
// Without a calibration, c is taken from the infrared grey (bright is cold) as
// smoothstep(0.55, 0.9, grey).
//
// Map-coloured infrared, from whether the ground under a word is land (the land mask), its
// brightness temperature t and the temperature `clear` of cloudless ground of that kind
// nearby (kelvin): cloud shows only by being colder than the ground it hides.
//   cloud  k = smoothstep(clear - 4, clear - 20, t)
//   sea    (0.08, 0.22, 0.52)
//   land   green (0.22, 0.46, 0.16) to brown (0.60, 0.46, 0.26) as t goes from 5 to 35 degrees C:
//          hot ground is mostly dry ground
//   cloud  the grey g = 0.70 + 0.30 smoothstep(clear - 20, clear - 60, t): low cloud light
//          grey, high cold tops white
//   colour = ground (1 - k) + g k.
#include <array>
#include <cstdint>

namespace pellmark::decoder {

inline constexpr double kThermalColdest = -80.0;
inline constexpr double kThermalWarmest = 40.0;

using TRgb = std::array<uint8_t, 3>;

TRgb ThermalColour(double celsius);
TRgb FalseColour(double visible, double coldness);
// The coldness of a temperature for FalseColour.
double Coldness(double celsius);
double ColdnessOfGrey(double infrared_grey);
TRgb McirColour(bool land, double kelvin, double clear_kelvin);

// Draws text of digits, '-', '+', '.', 'C', 'K' and the degree sign (as '^') in a 5 x 7 font,
// `scale` pixels a font pixel, into an RGB row-major image; pixels outside are skipped.
void DrawText(uint8_t* rgb, int width, int height, int x, int y, const char* text, int scale, TRgb colour);
// The width DrawText takes for the text.
int TextWidth(const char* text, int scale);

}  // namespace pellmark::decoder
