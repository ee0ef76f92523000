#include "orbelin/Overlay.hpp"

#include <algorithm>
#include <cstdio>

#include "maps/MapDrawing.hpp"
#include "orbelin/BitmapFont.hpp"
#include "recording/RecordingIdentity.hpp"

namespace pellmark::orbelin {

namespace {

constexpr int kMargin = 16;
constexpr int kTitleScale = 4;
constexpr int kCaptionScale = 3;
constexpr int kClockScale = 2;
constexpr int kLineGap = 7;
constexpr int kMarkLength = 20;
constexpr int kMarkThickness = 3;

std::string Pad2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

void DrawHeader(TCanvas& canvas, int x, const passlist::TPassDetails& pass) {
  int y = kMargin;
  DrawText(canvas, x, y, pass.Satellite, kTitleScale, kCaption);
  y += kGlyphHeight * kTitleScale + kLineGap;

  const std::optional<TPassTime> start = ParseTimeKey(pass.TimeKey);
  DrawText(canvas, x, y, start ? StartText(*start) + " UTC" : "TIME " + pass.TimeKey, kCaptionScale,
           kCaption);
  y += kGlyphHeight * kCaptionScale + kLineGap;

  const std::string course =
      std::string(pass.Northbound ? "NORTHBOUND " : "SOUTHBOUND ") + std::to_string(pass.Minutes) + " MIN";
  DrawText(canvas, x, y, course, kCaptionScale, kCaption);
  y += kGlyphHeight * kCaptionScale + kLineGap;

  DrawText(canvas, x, y, "PASS " + pass.PassId, kCaptionScale, kCaption);
}

// A mark on both edges of the field at the row, its clock time just inside the right one.
void DrawMinute(TCanvas& canvas, int field, int row, const std::string& clock) {
  const int top = std::clamp(row - kMarkThickness / 2, 0, canvas.Height - kMarkThickness);
  canvas.Fill(field, top, kMarkLength, kMarkThickness, kMark);
  canvas.Fill(field + kImageColumns - kMarkLength, top, kMarkLength, kMarkThickness, kMark);
  if (clock.empty()) return;
  const int text_height = kGlyphHeight * kClockScale;
  const int x = field + kImageColumns - kMarkLength - 6 - TextWidth(clock, kClockScale);
  const int y = std::clamp(row - text_height / 2, 2, std::max(2, canvas.Height - text_height - 2));
  DrawText(canvas, x, y, clock, kClockScale, kCaption);
}

}  // namespace

std::vector<TRgb> OverlayPalette() {
  return {{0, 0, 0}, {255, 255, 255}, {255, 255, 0}, {255, 255, 0}, {255, 64, 64}, {0, 192, 255}};
}

std::optional<TPassTime> ParseTimeKey(std::string_view key) {
  // A key is a recording's minute: read by the same rule as a recording's name.
  if (key.size() != 8) return std::nullopt;
  const std::optional<recording::TRecordingTime> minute = recording::NameMinute(key);
  if (!minute) return std::nullopt;
  return TPassTime{minute->Month, minute->Day, minute->Hour, minute->Minute};
}

std::string StartText(const TPassTime& start) {
  return Pad2(start.Month) + "-" + Pad2(start.Day) + " " + ClockText(start, 0);
}

std::string ClockText(const TPassTime& start, int minutes) {
  constexpr int kDay = 24 * 60;
  const int at = ((start.Hour * 60 + start.Minute + minutes) % kDay + kDay) % kDay;
  return Pad2(at / 60) + ":" + Pad2(at % 60);
}

int OverlayMinutes(const passlist::TPassDetails& pass) {
  return std::clamp(pass.Minutes, kShortestMinutes, kLongestMinutes);
}

int OverlayLines(const passlist::TPassDetails& pass) { return OverlayMinutes(pass) * 60 * kLinesPerSecond; }

int RowAtSecond(const passlist::TPassDetails& pass, int seconds) {
  const int lines = OverlayLines(pass);
  const int line = std::clamp(seconds * kLinesPerSecond, 0, lines - 1);
  return pass.Northbound ? lines - 1 - line : line;
}

TCanvas DrawOverlay(const passlist::TPassDetails& pass, const TOverlayMap& map) {
  TCanvas canvas(kOverlayWidth, OverlayLines(pass));
  if (map.Data != nullptr && map.Geometry != nullptr) {
    maps::DrawMap(*map.Data, *map.Geometry, canvas.Height, pass.Northbound,
                  [&canvas](int column, int row, maps::TMapLayer layer) {
                    canvas.Set(column, row,
                               layer == maps::TMapLayer::Coast    ? kCoast
                               : layer == maps::TMapLayer::Border ? kBorder
                                                                  : kGrid);
                  });
  }
  const std::optional<TPassTime> start = ParseTimeKey(pass.TimeKey);
  for (const int field : {kImageAColumn, kImageBColumn}) {
    DrawHeader(canvas, field + kMarkLength + kMargin, pass);
    for (int minute = 0; minute <= OverlayMinutes(pass); ++minute) {
      DrawMinute(canvas, field, RowAtSecond(pass, minute * 60), start ? ClockText(*start, minute) : "");
    }
  }
  return canvas;
}

}  // namespace pellmark::orbelin
