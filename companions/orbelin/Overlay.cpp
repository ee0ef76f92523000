#include "orbelin/Overlay.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "maps/MapDrawing.hpp"
#include "orbelin/BitmapFont.hpp"

namespace pellmark::orbelin {

namespace {

constexpr int kMargin = 16;
constexpr int kTitleScale = 4;
constexpr int kCaptionScale = 3;
constexpr int kClockScale = 2;
constexpr int kLineGap = 7;
constexpr int kMarkLength = 20;
constexpr int kMarkThickness = 3;

std::optional<int> TwoDigits(std::string_view text, int lowest, int highest) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + 2, value);
  if (ec != std::errc() || end != text.data() + 2 || value < lowest || value > highest) return std::nullopt;
  return value;
}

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
  if (key.size() != 8) return std::nullopt;
  const auto month = TwoDigits(key.substr(0, 2), 1, 12);
  const auto day = TwoDigits(key.substr(2, 2), 1, 31);
  const auto hour = TwoDigits(key.substr(4, 2), 0, 23);
  const auto minute = TwoDigits(key.substr(6, 2), 0, 59);
  if (!month || !day || !hour || !minute) return std::nullopt;
  return TPassTime{*month, *day, *hour, *minute};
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
