#pragma once
// The overlay of one pass, in the geometry of the decoder's NOAA picture: 2080 columns, the
// words of an APT line (sync A, space A, image A, telemetry A, then the same for B), and one
// row per line at 2 lines a second over the pass's duration. Rows run as the decoder writes
// them: a southbound pass starts on the top row; a northbound one, which the decoder turns by
// 180 degrees so that north is up, starts on the bottom row.
//
// Drawn in each image field: with the pass's orbit, its map (coastlines and lake shores,
// national borders and the 10° graticule, placed by the picture's scan geometry and turned
// with a northbound picture, MapDrawing.hpp); over it the satellite, the start time, the
// direction, the duration and the pass id at the top left, and a mark with its UTC time at
// every whole minute of the pass on the field's edges. Palette index 0 (black) is the one
// transparent colour: nothing is drawn there, so the overlay is laid over the picture by
// treating index 0 as clear.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/MapData.hpp"
#include "maps/ScanGeometry.hpp"
#include "orbelin/BmpWriter.hpp"
#include "orbelin/Canvas.hpp"
#include "passlist/PassDetails.hpp"

namespace pellmark::orbelin {

inline constexpr int kOverlayWidth = 2080;
inline constexpr int kLinesPerSecond = 2;
// The first column and the width of the two image fields of a line.
inline constexpr int kImageAColumn = 86;
inline constexpr int kImageBColumn = 1126;
inline constexpr int kImageColumns = 909;
// Whatever the pass list says, the picture covers 1 to 60 minutes: a pass is never longer,
// and a wild duration must not ask for gigabytes.
inline constexpr int kShortestMinutes = 1;
inline constexpr int kLongestMinutes = 60;

inline constexpr uint8_t kClear = 0;
inline constexpr uint8_t kCaption = 1;
inline constexpr uint8_t kMark = 2;
inline constexpr uint8_t kCoast = 3;
inline constexpr uint8_t kBorder = 4;
inline constexpr uint8_t kGrid = 5;

// Black (clear), white, yellow, then the map's yellow #FFFF00, red #FF4040 and blue #00C0FF
// (the decoder's map colours), in the order of the indices above.
std::vector<TRgb> OverlayPalette();

struct TPassTime {
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
};

// A time key MMDDhhmm as a time; nothing unless it is eight digits of a real month, day (29
// February counts), hour and minute.
std::optional<TPassTime> ParseTimeKey(std::string_view key);

// "MM-DD hh:mm", and "hh:mm" of the time `minutes` later (past midnight it starts again at
// 00:00; the day is not carried, as the year is not known).
std::string StartText(const TPassTime& start);
std::string ClockText(const TPassTime& start, int minutes);

// The pass's duration held to 1 .. 60 minutes.
int OverlayMinutes(const passlist::TPassDetails& pass);
int OverlayLines(const passlist::TPassDetails& pass);

// The row of the line received `seconds` after the start of the pass, held to the picture.
int RowAtSecond(const passlist::TPassDetails& pass, int seconds);

struct TOverlayMap {
  const maps::TMapData* Data = nullptr;
  const maps::TAptGeometry* Geometry = nullptr;
};

TCanvas DrawOverlay(const passlist::TPassDetails& pass, const TOverlayMap& map = {});

}  // namespace pellmark::orbelin
