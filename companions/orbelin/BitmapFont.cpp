/*
 * Draws short texts on a canvas with a built-in fixed-width font. The shapes are kept as readable
 * pictures, which are packed at compile time into one byte per row and looked up by character
 * code. DrawText fetches each glyph through GlyphRows and fills a square for every set pixel,
 * while TextWidth gives the matching width for layout. Both count one cell per char, so a text
 * must be measured and drawn at the same scale.
 */
#include "orbelin/BitmapFont.hpp"

#include <array>
#include <string_view>

namespace pellmark::orbelin {

namespace {

// The rows of a picture are adjacent string literals that the language joins into one string of 7
// times 5, or 35, characters. There are no separators, so a character left out of one row would
// shift all the rows below it.
struct TGlyphPicture {
  char Character;
  // kGlyphHeight rows of kGlyphWidth characters, '#' for a set pixel, written out so the
  // shapes can be read and mended here.
  std::string_view Rows;
};

// The order of entries does not matter, but each character must have a code below 128, because the
// code becomes an array index. The entry for '?' has to stay, since GlyphRows falls back on it,
// and small letters need none because they are drawn as capitals.
constexpr TGlyphPicture kPictures[] = {
    {' ',
     "....."
     "....."
     "....."
     "....."
     "....."
     "....."
     "....."},
    {'0',
     ".###."
     "#...#"
     "#..##"
     "#.#.#"
     "##..#"
     "#...#"
     ".###."},
    {'1',
     "..#.."
     ".##.."
     "..#.."
     "..#.."
     "..#.."
     "..#.."
     ".###."},
    {'2',
     ".###."
     "#...#"
     "....#"
     "...#."
     "..#.."
     ".#..."
     "#####"},
    {'3',
     "#####"
     "...#."
     "..#.."
     "...#."
     "....#"
     "#...#"
     ".###."},
    {'4',
     "...#."
     "..##."
     ".#.#."
     "#..#."
     "#####"
     "...#."
     "...#."},
    {'5',
     "#####"
     "#...."
     "####."
     "....#"
     "....#"
     "#...#"
     ".###."},
    {'6',
     "..##."
     ".#..."
     "#...."
     "####."
     "#...#"
     "#...#"
     ".###."},
    {'7',
     "#####"
     "....#"
     "...#."
     "..#.."
     ".#..."
     ".#..."
     ".#..."},
    {'8',
     ".###."
     "#...#"
     "#...#"
     ".###."
     "#...#"
     "#...#"
     ".###."},
    {'9',
     ".###."
     "#...#"
     "#...#"
     ".####"
     "....#"
     "...#."
     ".##.."},
    {'A',
     ".###."
     "#...#"
     "#...#"
     "#####"
     "#...#"
     "#...#"
     "#...#"},
    {'B',
     "####."
     "#...#"
     "#...#"
     "####."
     "#...#"
     "#...#"
     "####."},
    {'C',
     ".###."
     "#...#"
     "#...."
     "#...."
     "#...."
     "#...#"
     ".###."},
    {'D',
     "###.."
     "#..#."
     "#...#"
     "#...#"
     "#...#"
     "#..#."
     "###.."},
    {'E',
     "#####"
     "#...."
     "#...."
     "####."
     "#...."
     "#...."
     "#####"},
    {'F',
     "#####"
     "#...."
     "#...."
     "####."
     "#...."
     "#...."
     "#...."},
    {'G',
     ".###."
     "#...#"
     "#...."
     "#.###"
     "#...#"
     "#...#"
     ".####"},
    {'H',
     "#...#"
     "#...#"
     "#...#"
     "#####"
     "#...#"
     "#...#"
     "#...#"},
    {'I',
     ".###."
     "..#.."
     "..#.."
     "..#.."
     "..#.."
     "..#.."
     ".###."},
    {'J',
     "..###"
     "...#."
     "...#."
     "...#."
     "...#."
     "#..#."
     ".##.."},
    {'K',
     "#...#"
     "#..#."
     "#.#.."
     "##..."
     "#.#.."
     "#..#."
     "#...#"},
    {'L',
     "#...."
     "#...."
     "#...."
     "#...."
     "#...."
     "#...."
     "#####"},
    {'M',
     "#...#"
     "##.##"
     "#.#.#"
     "#.#.#"
     "#...#"
     "#...#"
     "#...#"},
    {'N',
     "#...#"
     "#...#"
     "##..#"
     "#.#.#"
     "#..##"
     "#...#"
     "#...#"},
    {'O',
     ".###."
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     ".###."},
    {'P',
     "####."
     "#...#"
     "#...#"
     "####."
     "#...."
     "#...."
     "#...."},
    {'Q',
     ".###."
     "#...#"
     "#...#"
     "#...#"
     "#.#.#"
     "#..#."
     ".##.#"},
    {'R',
     "####."
     "#...#"
     "#...#"
     "####."
     "#.#.."
     "#..#."
     "#...#"},
    {'S',
     ".####"
     "#...."
     "#...."
     ".###."
     "....#"
     "....#"
     "####."},
    {'T',
     "#####"
     "..#.."
     "..#.."
     "..#.."
     "..#.."
     "..#.."
     "..#.."},
    {'U',
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     ".###."},
    {'V',
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     "#...#"
     ".#.#."
     "..#.."},
    {'W',
     "#...#"
     "#...#"
     "#...#"
     "#.#.#"
     "#.#.#"
     "#.#.#"
     ".#.#."},
    {'X',
     "#...#"
     "#...#"
     ".#.#."
     "..#.."
     ".#.#."
     "#...#"
     "#...#"},
    {'Y',
     "#...#"
     "#...#"
     "#...#"
     ".#.#."
     "..#.."
     "..#.."
     "..#.."},
    {'Z',
     "#####"
     "....#"
     "...#."
     "..#.."
     ".#..."
     "#...."
     "#####"},
    {'-',
     "....."
     "....."
     "....."
     "#####"
     "....."
     "....."
     "....."},
    {':',
     "....."
     ".##.."
     ".##.."
     "....."
     ".##.."
     ".##.."
     "....."},
    {'.',
     "....."
     "....."
     "....."
     "....."
     "....."
     ".##.."
     ".##.."},
    {'/',
     "....."
     "....#"
     "...#."
     "..#.."
     ".#..."
     "#...."
     "....."},
    {'+',
     "....."
     "..#.."
     "..#.."
     "#####"
     "..#.."
     "..#.."
     "....."},
    {'(',
     "...#."
     "..#.."
     ".#..."
     ".#..."
     ".#..."
     "..#.."
     "...#."},
    {')',
     ".#..."
     "..#.."
     "...#."
     "...#."
     "...#."
     "..#.."
     ".#..."},
    {',',
     "....."
     "....."
     "....."
     "....."
     ".##.."
     "..#.."
     ".#..."},
    {'\'',
     "..#.."
     "..#.."
     ".#..."
     "....."
     "....."
     "....."
     "....."},
    {'=',
     "....."
     "....."
     "#####"
     "....."
     "#####"
     "....."
     "....."},
    {'_',
     "....."
     "....."
     "....."
     "....."
     "....."
     "....."
     "#####"},
    {'?',
     ".###."
     "#...#"
     "....#"
     "...#."
     "..#.."
     "....."
     "..#.."},
};

using TGlyph = std::array<uint8_t, kGlyphHeight>;

// Indexed by the 7-bit character code; characters without a picture stay empty here and are
// sent to "?" by Lookup.
constexpr std::array<TGlyph, 128> BuildGlyphs() {
  std::array<TGlyph, 128> glyphs{};
  for (const TGlyphPicture& picture : kPictures) {
    TGlyph& glyph = glyphs[static_cast<unsigned char>(picture.Character)];
    for (int row = 0; row < kGlyphHeight; ++row) {
      uint8_t bits = 0;
      for (int column = 0; column < kGlyphWidth; ++column) {
        // Shifts the row in from the left, so the leftmost pixel ends in the highest used bit:
        // "#..##" becomes binary 10011, which is 19. DrawText reads the bits in the same order.
        bits = static_cast<uint8_t>(bits << 1 | (picture.Rows[row * kGlyphWidth + column] == '#' ? 1 : 0));
      }
      glyph[row] = bits;
    }
  }
  return glyphs;
}

// Built at compile time and kept for the whole run, so the pointers handed out by GlyphRows stay
// valid.
constexpr std::array<TGlyph, 128> kGlyphs = BuildGlyphs();

// Searches the pictures instead of testing for an empty glyph, because the blank is a real
// character whose rows are all zero too.
constexpr bool HasPicture(char c) {
  for (const TGlyphPicture& picture : kPictures) {
    if (picture.Character == c) return true;
  }
  return false;
}

}  // namespace

// Returns kGlyphHeight bytes, top row first, that the caller must not free. Small letters are
// folded by their distance from 'a', so 'g' gives the rows of 'G'.
const uint8_t* GlyphRows(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Also keeps the index below inside the table of 128: a byte of 128 or more has no picture and
  // becomes '?'. A two-byte UTF-8 character therefore shows as two question marks.
  if (!HasPicture(c)) c = '?';
  return kGlyphs[static_cast<unsigned char>(c)].data();
}

// Every character takes a full cell, but the empty column after the last one is not counted: three
// characters at scale 2 give (3 * kCellWidth - 1) * 2. Empty text is handled apart, as the formula
// would give a negative width.
int TextWidth(std::string_view text, int scale) {
  return text.empty() ? 0 : (static_cast<int>(text.size()) * kCellWidth - 1) * scale;
}

// x and y are the top left corner of the first glyph. Only set pixels are filled, so whatever is
// on the canvas shows between them. Line breaks are not interpreted: a newline has no picture and
// is drawn as '?'.
void DrawText(TCanvas& canvas, int x, int y, std::string_view text, int scale, uint8_t colour) {
  for (const char c : text) {
    const uint8_t* rows = GlyphRows(c);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        // Column 0 tests the highest of the five bits and column 4 the lowest, so a row of 19
        // fills columns 0, 3 and 4.
        if (rows[row] & (1u << (kGlyphWidth - 1 - column))) {
          // Each font pixel becomes a square of scale by scale: at scale 2, column 3 of row 2
          // starts 6 to the right of x and 4 below y.
          canvas.Fill(x + column * scale, y + row * scale, scale, scale, colour);
        }
      }
    }
    x += kCellWidth * scale;
  }
}

}  // namespace pellmark::orbelin
