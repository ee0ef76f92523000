#include "decoder/LrptMap.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "decoder/DecodeError.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/ProjectedImages.hpp"
#include "image/ImageError.hpp"
#include "lrpt/MsuMrImages.hpp"
#include "lrpt/ScanTime.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/Projection.hpp"
#include "orbit/UtcTime.hpp"

namespace pellmark::decoder {

namespace {

// Rows beyond the picture the map's lines may come from, so a coast leaving it is drawn to its
// edge.
constexpr double kMarginRows = 8;

std::string TimeText(double unix_seconds) {
  return orbit::TUtcTime::FromUnixSeconds(unix_seconds).Text() + " UTC";
}

std::vector<int> Received(const lrpt::TChannelAssembler& channels) {
  std::vector<int> received;
  for (int c = 1; c <= lrpt::kChannelCount; ++c) {
    if (channels.HasChannel(c)) received.push_back(c);
  }
  return received;
}

bool KeptThere(const std::string& path, bool keep_existing) {
  std::error_code error;
  return keep_existing && std::filesystem::exists(path, error);
}

}  // namespace

std::string LrptProjectedName(const std::string& output, int channel) {
  return ProjectedFileName(output, "-channel-" + std::to_string(channel));
}

maps::TScanGeometry LrptGeometry(const TMapRequest& request, const lrpt::TChannelAssembler& channels,
                                 std::string& placement, double& seconds_per_row) {
  if (!request.Position) throw std::invalid_argument("no position for the map");
  if (channels.Height() == 0) throw std::invalid_argument("the pass has no MSU-MR lines");
  double start = request.NominalStart;
  seconds_per_row = lrpt::kSecondsPerRow;
  if (const std::optional<lrpt::TScanTiming> timing = lrpt::ScanTiming(channels, request.NominalStart)) {
    start = timing->Start;
    seconds_per_row = timing->SecondsPerRow;
    char text[160];
    std::snprintf(text, sizeof text, "placed by the packets' time stamps (%zu of %zu lines, %.4f s a row)",
                  timing->StampedLines, channels.Lines(), seconds_per_row);
    placement = text;
  } else {
    placement = "placed at the recording's start (no packet had a time stamp)";
  }
  return maps::TScanGeometry(maps::kMsuMrLrpt, request.Position, start, channels.Height(), kMarginRows,
                             seconds_per_row);
}

TLrptMapResult WriteLrptMap(const std::string& output, const TMapRequest& request,
                            const lrpt::TChannelAssembler& channels, bool northbound,
                            const image::TRows& picture, std::vector<std::string>& warnings) {
  TLrptMapResult result;
  const maps::TScanGeometry geometry =
      LrptGeometry(request, channels, result.Placement, result.SecondsPerRow);
  result.Start = geometry.Start();
  if (result.Placement.find("no packet") != std::string::npos)
    warnings.push_back("the map's placement is uncertain: " + result.Placement);
  const std::vector<int> received = Received(channels);
  const uint32_t rows = channels.Height();
  constexpr size_t kWidth = lrpt::kPixelsPerLine;

  for (const std::string& name : {MapImageName(output), MapOverlayName(output)}) {
    if (!KeptThere(name, request.KeepExisting)) continue;
    warnings.push_back(name + " is there already and is kept (--overwrite replaces it)");
    result.Kept.push_back(name);
  }
  if (result.Kept.size() < 2 && request.Data != nullptr) {
    const std::optional<std::array<int, 3>> rgb = lrpt::CompositeChannels(channels);
    std::vector<uint8_t> planes(3 * kWidth);
    const image::TRows composite = [&](uint32_t y, uint8_t* row) {
      const uint32_t from = northbound ? rows - 1 - y : y;
      for (size_t c = 0; c < 3; ++c)
        channels.Row(rgb ? (*rgb)[c] : received.front(), from, &planes[c * kWidth]);
      for (size_t x = 0; x < kWidth; ++x) {
        const size_t at = northbound ? kWidth - 1 - x : x;
        for (size_t c = 0; c < 3; ++c) row[3 * x + c] = planes[c * kWidth + at];
      }
    };
    maps::TPictureLayout layout{static_cast<int>(kWidth), {0}};
    WriteMapImages(output, *request.Data, geometry, layout, rows, northbound, picture ? picture : composite,
                   request.KeepExisting);
    for (const std::string& name : {MapImageName(output), MapOverlayName(output)}) {
      if (std::find(result.Kept.begin(), result.Kept.end(), name) == result.Kept.end())
        result.Written.push_back(name);
    }
  }

  if (!request.Project || rows < 2) return result;
  const maps::TSwathProjection projection(geometry);
  maps::TMetadata metadata{{"SATELLITE", request.Satellite.empty() ? "unknown" : request.Satellite},
                           {"START", TimeText(geometry.Start())}};
  if (request.ElementEpoch) metadata.emplace_back("ELEMENT_SET_EPOCH", TimeText(*request.ElementEpoch));
  std::vector<uint8_t> field(kWidth * rows), cells;
  for (const int channel : received) {
    const std::string path = LrptProjectedName(output, channel);
    if (KeptThere(path, request.KeepExisting)) {
      warnings.push_back(path + " is there already and is kept (--overwrite replaces it)");
      result.Kept.push_back(path);
      continue;
    }
    for (uint32_t y = 0; y < rows; ++y) channels.Row(channel, y, &field[y * kWidth]);
    // Grey 0 marks the cells the swath did not see, so the darkest grey seen is 1.
    projection.Gather(
        field.data(), uint8_t{0}, [](uint8_t v) { return std::max<uint8_t>(1, v); }, cells);
    maps::TMetadata items = metadata;
    items.emplace_back("PRODUCT", "MSU-MR channel " + std::to_string(channel));
    try {
      maps::WriteGeoTiff(path, projection.Grid(), cells, uint8_t{0}, items, request.KeepExisting);
    } catch (const image::EImageError& e) {
      throw EDecodeError(e.what());
    }
    result.Written.push_back(path);
  }
  return result;
}

}  // namespace pellmark::decoder
