#include "decoder/MapImages.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/AtomicOutput.hpp"
#include "decoder/MapPlacement.hpp"
#include "image/PngWriter.hpp"
#include "maps/MapDrawing.hpp"

namespace pellmark::decoder {

namespace {

std::string Stem(const std::string& output) {
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? output.substr(0, dot)
                                                                                 : output;
}

TMapColour Colour(uint8_t layer) { return maps::LayerColour(static_cast<maps::TMapLayer>(layer - 1)); }

// Below this a match inside the name's minute is the noise's, not the coasts'.
constexpr double kLeastWindowCorrelation = 0.1;

// How far a clock is from the name's minute, in the largest unit that says it.
std::string Apart(double seconds) {
  const double away = std::fabs(seconds);
  char text[64];
  const char* side = seconds < 0 ? "before" : "after";
  if (away >= 2 * 86400)
    std::snprintf(text, sizeof text, "%.0f days %s", away / 86400, side);
  else if (away >= 2 * 3600)
    std::snprintf(text, sizeof text, "%.0f hours %s", away / 3600, side);
  else
    std::snprintf(text, sizeof text, "%.0f s %s", away, side);
  return text;
}

}  // namespace

std::string MapImageName(const std::string& output) { return Stem(output) + "-map.png"; }
std::string MapOverlayName(const std::string& output) { return Stem(output) + "-map-overlay.png"; }

void WriteMapImages(const std::string& output, const maps::TMapData& data, const maps::TAptGeometry& geometry,
                    uint32_t lines, bool northbound, const TRowSource& picture, bool keep_existing) {
  std::vector<uint8_t> grey(maps::kPictureWidth);
  WriteMapImages(
      output, data, geometry, maps::TPictureLayout{}, lines, northbound,
      [&](uint32_t y, uint8_t* row) {
        picture(y, grey.data());
        for (size_t x = 0; x < grey.size(); ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[x];
      },
      keep_existing);
}

void WriteMapImages(const std::string& output, const maps::TMapData& data,
                    const maps::TScanGeometry& geometry, const maps::TPictureLayout& layout, uint32_t lines,
                    bool northbound, const image::TRows& rgb_picture, bool keep_existing) {
  const auto width = static_cast<uint32_t>(layout.Width);
  // 0 where nothing is drawn, else the layer + 1; a later layer covers an earlier one.
  std::vector<uint8_t> layers(static_cast<size_t>(width) * lines, 0);
  maps::DrawMap(
      data, geometry, layout, static_cast<int>(lines), northbound,
      [&](int column, int row, maps::TMapLayer layer) {
        if (column < 0 || row < 0 || column >= static_cast<int>(width) || row >= static_cast<int>(lines))
          return;
        uint8_t& at = layers[static_cast<size_t>(row) * width + static_cast<size_t>(column)];
        at = std::max<uint8_t>(at, static_cast<uint8_t>(static_cast<uint8_t>(layer) + 1));
      });

  // Keeping what is there, only the missing one of the two is written: its twin may be all a
  // decode killed between the two left.
  const auto there = [keep_existing](const std::string& name) {
    std::error_code error;
    return keep_existing && std::filesystem::exists(name, error);
  };
  const std::string map_name = MapImageName(output);
  std::optional<TAtomicOutput> map;
  if (!there(map_name)) {
    map.emplace(map_name, keep_existing);
    image::WritePng(map->File(), map_name, width, lines, image::TPngKind::Rgb8,
                    [&](uint32_t y, uint8_t* row) {
                      rgb_picture(y, row);
                      const uint8_t* drawn = &layers[static_cast<size_t>(y) * width];
                      for (uint32_t x = 0; x < width; ++x) {
                        if (drawn[x] == 0) continue;
                        const TMapColour c = Colour(drawn[x]);
                        row[3 * x] = c.Red;
                        row[3 * x + 1] = c.Green;
                        row[3 * x + 2] = c.Blue;
                      }
                    });
  }
  const std::string overlay_name = MapOverlayName(output);
  std::optional<TAtomicOutput> overlay;
  if (!there(overlay_name)) {
    overlay.emplace(overlay_name, keep_existing);
    image::WritePng(overlay->File(), overlay_name, width, lines, image::TPngKind::Rgba8,
                    [&](uint32_t y, uint8_t* row) {
                      const uint8_t* drawn = &layers[static_cast<size_t>(y) * width];
                      for (uint32_t x = 0; x < width; ++x) {
                        const TMapColour c = drawn[x] != 0 ? Colour(drawn[x]) : TMapColour{0, 0, 0};
                        row[4 * x] = c.Red;
                        row[4 * x + 1] = c.Green;
                        row[4 * x + 2] = c.Blue;
                        row[4 * x + 3] = drawn[x] != 0 ? 255 : 0;
                      }
                    });
  }
  if (map) map->Commit();
  if (overlay) overlay->Commit();
}

TMapResult PlaceAndWriteMap(const std::string& output, const TMapRequest& request,
                            const TLinePicture& picture, double first_line_seconds, bool northbound,
                            const TRowSource& rows, std::vector<std::string>& warnings) {
  const size_t lines = picture.Lines();
  TMapResult result;
  if (request.StartIsExact) {
    result.Start = request.NominalStart + first_line_seconds;
    result.Placement = "start given";
  } else {
    // The recording began within the minute its name gives, give or take the recorder's
    // clock: its first line lies first_line_seconds later.
    const TOffsetWindow window{first_line_seconds - kNameSlackSeconds,
                               first_line_seconds + 60 + kNameSlackSeconds};
    const TPlacement placement = PlacePicture(
        *request.Data->Land, request.Position, request.NominalStart, lines,
        [&](size_t line, float* out) { picture.Columns(line, apt::kImageA, apt::kImageWords, out); },
        [&](size_t line, float* out) { picture.Columns(line, apt::kImageB, apt::kImageWords, out); }, window);
    const std::optional<double> fallback = request.FallbackStart;
    const bool plausible = fallback && *fallback >= request.NominalStart - kNameSlackSeconds &&
                           *fallback <= request.NominalStart + 60 + kNameSlackSeconds;
    const bool within =
        placement.OffsetSeconds >= window.Earliest && placement.OffsetSeconds <= window.Latest;
    if (placement.Confident || (!fallback && within)) {
      result.Start = request.NominalStart + placement.OffsetSeconds;
      result.Placement = "placed by land and sea: " + placement.Text();
      if (!placement.Confident)
        warnings.push_back("the map's placement is uncertain (" + placement.Text() + ")");
    } else if (plausible) {
      result.Start = *fallback + first_line_seconds;
      result.Placement = "placed by the file's time (" + placement.Doubt() + ": " + placement.Text() + ")";
      warnings.push_back(
          "the map is placed by the recording's modification time minus its duration: matching "
          "land and sea was not conclusive (" +
          placement.Text() + ")");
    } else {
      // No clock to trust beyond the name: a match inside its minute, however modest, is
      // nearer the truth than its start.
      const std::string clock = fallback ? "; the file's time, " + Apart(*fallback - request.NominalStart) +
                                               " the name's minute, is not used"
                                         : "";
      char inside[120];
      std::snprintf(inside, sizeof inside, "offset %+.2f s, correlation %.2f", placement.WindowOffsetSeconds,
                    placement.WindowCorrelation);
      if (placement.WindowCorrelation >= kLeastWindowCorrelation) {
        result.Start = request.NominalStart + placement.WindowOffsetSeconds;
        result.Placement = std::string("placed by land and sea within the name's minute (") + inside + "; " +
                           placement.Doubt() + ": " + placement.Text() + clock + ")";
      } else {
        result.Start = request.NominalStart + first_line_seconds;
        result.Placement =
            "placed at the name's minute (" + placement.Doubt() + ": " + placement.Text() + clock + ")";
      }
      warnings.push_back("the map's placement is uncertain: " + result.Placement);
    }
  }
  // Without leave to replace, the map files that are there stay; only a missing one is written.
  std::error_code error;
  for (const std::string& name : {MapImageName(output), MapOverlayName(output)}) {
    if (!request.KeepExisting || !std::filesystem::exists(name, error)) continue;
    warnings.push_back(name + " is there already and is kept (--overwrite replaces it)");
    result.Kept.push_back(name);
  }
  if (result.Kept.size() == 2) {
    result.Placement += "; not written, kept the map files there";
    return result;
  }
  const maps::TAptGeometry geometry(request.Position, result.Start, static_cast<double>(lines), 8);
  WriteMapImages(output, *request.Data, geometry, static_cast<uint32_t>(lines), northbound, rows,
                 request.KeepExisting);
  return result;
}

}  // namespace pellmark::decoder
