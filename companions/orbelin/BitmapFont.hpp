#pragma once
// A 5 x 7 pixel font of our own for the overlay's captions: digits, capital letters, the blank
// and - : . / + ( ) , ' = _ ?. Small letters are drawn as capitals and any other character as
// "?". Each glyph sits in a cell one pixel wider than the glyph, so characters never touch;
// scale s draws every font pixel as an s x s square.
#include <cstdint>
#include <string_view>

#include "orbelin/Canvas.hpp"

namespace pellmark::orbelin {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kCellWidth = kGlyphWidth + 1;

// The rows of the glyph for c, top first, bit 4 the leftmost column.
const uint8_t* GlyphRows(char c);

// Width in pixels of text at scale, without the gap after its last character.
int TextWidth(std::string_view text, int scale);

// Draws text with its top left corner at (x, y), clipped to the canvas; pixels between the
// strokes are left as they were.
void DrawText(TCanvas& canvas, int x, int y, std::string_view text, int scale, uint8_t colour);

}  // namespace pellmark::orbelin
