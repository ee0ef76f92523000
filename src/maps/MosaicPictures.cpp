#include "maps/MosaicPictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/ImageError.hpp"
#include "image/PngWriter.hpp"
#include "maps/MapDrawing.hpp"
#include "platform/AtomicFile.hpp"

namespace pellmark::maps {

namespace {

// A step of a line longer than this in degrees is the line leaving one side of the grid and
// coming back on the other, not something to draw.
constexpr double kLongestStepDeg = 20.0;
// The darkest grey of a seen cell of a spread band, so that the warmest sea stays apart from
// the black of the unseen.
constexpr int kLeastSeenGrey = 32;

void WriteAtomically(const std::string& path, const TLatLonGrid& grid, image::TPngKind kind,
                     const image::TRows& rows) {
  try {
    platform::TAtomicFile file(path, platform::TAtomicMode::amReplace);
    image::WritePng(file.File(), path, static_cast<uint32_t>(grid.Width), static_cast<uint32_t>(grid.Height),
                    kind, rows);
    file.Commit();
  } catch (const platform::EAtomicFileError& e) {
    throw image::EImageError(e.what());
  }
}

// Grey kLeastSeenGrey .. 255 from the band's 1st to 99th percentile; 0 for no-data.
std::vector<uint8_t> SpreadGrey(const TGeoRaster& raster) {
  const std::vector<float>& band = raster.Bands[0];
  std::vector<float> seen;
  for (const float v : band)
    if (!raster.IsNoData(v) && std::isfinite(v)) seen.push_back(v);
  std::vector<uint8_t> grey(band.size(), 0);
  if (seen.empty()) return grey;
  const auto at = [&seen](double share) {
    const auto k = static_cast<size_t>(share * static_cast<double>(seen.size() - 1));
    std::nth_element(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(k), seen.end());
    return seen[k];
  };
  const float low = at(0.01), high = at(0.99);
  const bool cold_bright = MetadataValue(raster.Metadata, "UNIT") == "K";
  const float span = high > low ? high - low : 1.0f;
  for (size_t i = 0; i < band.size(); ++i) {
    const float v = band[i];
    if (raster.IsNoData(v) || !std::isfinite(v)) continue;
    float f = std::clamp((v - low) / span, 0.0f, 1.0f);
    if (cold_bright) f = 1.0f - f;
    grey[i] = static_cast<uint8_t>(kLeastSeenGrey + std::lround(f * (255.0f - kLeastSeenGrey)));
  }
  return grey;
}

uint8_t Byte(const TGeoRaster& raster, float v) {
  return raster.IsNoData(v) ? 0 : static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void DrawLine(const TPolyline& line, const TLatLonGrid& grid, uint8_t layer, std::vector<uint8_t>& drawn) {
  const double centre = grid.West + grid.Width * grid.Step / 2;
  const auto plot = [&](double x, double y) {
    const auto c = static_cast<long>(std::floor(x)), r = static_cast<long>(std::floor(y));
    if (c < 0 || r < 0 || c >= grid.Width || r >= grid.Height) return;
    uint8_t& at = drawn[static_cast<size_t>(r) * static_cast<size_t>(grid.Width) + static_cast<size_t>(c)];
    at = std::max(at, layer);
  };
  bool have_last = false;
  double last_x = 0, last_y = 0, last_lon = 0;
  for (const TLonLat& p : line.Points) {
    const double lon = p.Lon - 360.0 * std::nearbyint((p.Lon - centre) / 360.0);
    const double x = (lon - grid.West) / grid.Step, y = (grid.North - p.Lat) / grid.Step;
    if (have_last && std::fabs(lon - last_lon) < kLongestStepDeg) {
      const int steps =
          std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(x - last_x), std::fabs(y - last_y)))));
      for (int s = 0; s <= steps; ++s) {
        const double f = static_cast<double>(s) / steps;
        plot(last_x + (x - last_x) * f, last_y + (y - last_y) * f);
      }
    } else {
      plot(x, y);
    }
    have_last = true;
    last_x = x;
    last_y = y;
    last_lon = lon;
  }
}

}  // namespace

void WriteRasterPng(const std::string& path, const TGeoRaster& raster) {
  const TLatLonGrid& grid = raster.Grid;
  const auto width = static_cast<size_t>(grid.Width);
  if (raster.Bands.empty() || grid.Width < 1 || grid.Height < 1 ||
      raster.Bands[0].size() != width * static_cast<size_t>(grid.Height))
    throw image::EImageError(path + ": the raster has no cells to draw");
  if (raster.Kind == TCellKind::ckByte && raster.Bands.size() == 3) {
    WriteAtomically(path, grid, image::TPngKind::Rgb8, [&](uint32_t y, uint8_t* row) {
      const size_t start = static_cast<size_t>(y) * width;
      for (size_t x = 0; x < width; ++x) {
        // A cell is no-data in every band or none.
        const bool none = raster.IsNoData(raster.Bands[0][start + x]);
        for (size_t b = 0; b < 3; ++b) row[3 * x + b] = none ? 0 : Byte(raster, raster.Bands[b][start + x]);
      }
    });
    return;
  }
  if (raster.Kind != TCellKind::ckByte) {
    const std::vector<uint8_t> grey = SpreadGrey(raster);
    WriteAtomically(path, grid, image::TPngKind::Grey8, [&](uint32_t y, uint8_t* row) {
      std::copy_n(grey.begin() + static_cast<std::ptrdiff_t>(y * width), width, row);
    });
    return;
  }
  WriteAtomically(path, grid, image::TPngKind::Grey8, [&](uint32_t y, uint8_t* row) {
    const float* cells = raster.Bands[0].data() + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) row[x] = Byte(raster, cells[x]);
  });
}

void WriteMapOverlayPng(const std::string& path, const TLatLonGrid& grid, const TMapData& data) {
  if (grid.Width < 1 || grid.Height < 1) throw image::EImageError(path + ": the grid has no cells");
  const auto width = static_cast<size_t>(grid.Width);
  // Per pixel the topmost layer drawn there, plus one; the graticule first, coasts on top.
  std::vector<uint8_t> drawn(width * static_cast<size_t>(grid.Height), 0);
  const std::pair<const std::vector<TPolyline>*, TMapLayer> layers[] = {
      {&data.Grid, TMapLayer::Grid}, {&data.Borders, TMapLayer::Border}, {&data.Coast, TMapLayer::Coast}};
  for (const auto& [lines, layer] : layers)
    for (const TPolyline& line : *lines)
      DrawLine(line, grid, static_cast<uint8_t>(static_cast<int>(layer) + 1), drawn);
  WriteAtomically(path, grid, image::TPngKind::Rgba8, [&](uint32_t y, uint8_t* row) {
    const uint8_t* at = drawn.data() + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      const TMapColour c = at[x] != 0 ? LayerColour(static_cast<TMapLayer>(at[x] - 1)) : TMapColour{0, 0, 0};
      row[4 * x] = c.Red;
      row[4 * x + 1] = c.Green;
      row[4 * x + 2] = c.Blue;
      row[4 * x + 3] = at[x] != 0 ? 255 : 0;
    }
  });
}

}  // namespace pellmark::maps
