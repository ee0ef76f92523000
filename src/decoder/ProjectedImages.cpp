#include "decoder/ProjectedImages.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "decoder/DecodeError.hpp"
#include "image/ImageError.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/Mosaic.hpp"
#include "maps/Projection.hpp"
#include "orbit/UtcTime.hpp"

namespace pellmark::decoder {

namespace {

constexpr std::string_view kProjected[] = {"-channel-a", "-channel-b", "-temperature", "-scan",
                                           "-thermal",   "-colour",    "-mcir"};
constexpr std::string_view kScan = kProjected[3];

std::string TimeText(double unix_seconds) {
  return orbit::TUtcTime::FromUnixSeconds(unix_seconds).Text() + " UTC";
}

}  // namespace

std::string ProjectedFileName(const std::string& output, std::string_view product) {
  const std::string stem = output.size() > 4 ? output.substr(0, output.size() - 4) : output;
  return stem + std::string(product) + ".tif";
}

std::vector<std::string> ProjectedFileNames(const std::string& output) {
  std::vector<std::string> names;
  for (const std::string_view product : kProjected) names.push_back(ProjectedFileName(output, product));
  return names;
}

TProjectedResult WriteProjectedImages(const std::string& output, const TMapRequest& request,
                                      const TProjectedInputs& in, std::vector<std::string>& warnings) {
  TProjectedResult result;
  if (!request.Position || in.Crop.Last < in.Crop.First + 2 || in.Crop.Last > in.Fields.Lines())
    return result;
  const double lines = static_cast<double>(in.Crop.Last - in.Crop.First);
  const double first = in.Start + static_cast<double>(in.Crop.First) / maps::kLinesPerSecond;
  const maps::TAptGeometry geometry(request.Position, first, lines, 0);
  const maps::TSwathProjection projection(geometry);

  maps::TMetadata metadata{{"SATELLITE", request.Satellite.empty() ? "unknown" : request.Satellite},
                           {"START", TimeText(first)}};
  if (request.ElementEpoch) metadata.emplace_back("ELEMENT_SET_EPOCH", TimeText(*request.ElementEpoch));
  const size_t offset = in.Crop.First * static_cast<size_t>(maps::kFieldWords);

  // put(path, metadata) writes the file.
  const auto write = [&](std::string_view product, maps::TMetadata items, const auto& put) {
    const std::string path = ProjectedFileName(output, product);
    std::error_code error;
    if (in.KeepExisting && std::filesystem::exists(path, error)) {
      result.Kept.push_back(path);
      return;
    }
    try {
      items.insert(items.begin(), metadata.begin(), metadata.end());
      put(path, items);
    } catch (const image::EImageError& e) {
      throw EDecodeError(e.what());
    }
    result.Written.push_back(path);
  };
  {
    maps::TGeoRaster scan = maps::ScanRaster(projection);
    write(kScan, {{"PRODUCT", "scan angle and time"}}, [&](const std::string& path, maps::TMetadata& items) {
      scan.Metadata = std::move(items);
      maps::WriteGeoTiff(path, scan, in.KeepExisting);
    });
  }
  std::vector<uint8_t> grey;
  const TGreyMap& map = in.Map;
  const auto to_grey = [&map](float v) { return std::max<uint8_t>(1, map(v)); };
  for (int which = 0; which < 2; ++which) {
    projection.Gather(in.Fields.Field(which) + offset, uint8_t{0}, to_grey, grey);
    write(kProjected[which], {{"PRODUCT", which == 0 ? "channel A" : "channel B"}},
          [&](const std::string& path, const maps::TMetadata& items) {
            maps::WriteGeoTiff(path, projection.Grid(), grey, uint8_t{0}, items, in.KeepExisting);
          });
  }
  if (!in.Kelvin.empty()) {
    if (in.Kelvin.size() < in.Fields.Lines() * maps::kFieldWords) {
      warnings.push_back(ProjectedFileName(output, kProjected[2]) +
                         " not written: the temperatures do not cover the picture");
    } else {
      std::vector<float> kelvin;
      projection.Gather(
          in.Kelvin.data() + offset, 0.0f, [](float k) { return std::isnan(k) ? 0.0f : k; }, kelvin);
      write(kProjected[2], {{"PRODUCT", "brightness temperature"}, {"UNIT", "K"}},
            [&](const std::string& path, const maps::TMetadata& items) {
              maps::WriteGeoTiff(path, projection.Grid(), kelvin, 0.0f, items, in.KeepExisting);
            });
    }
  }
  const struct {
    const std::vector<TRgb>* Words;
    std::string_view Suffix;
    const char* Product;
  } colours[] = {{in.Thermal, kProjected[4], "thermal"},
                 {in.Colour, kProjected[5], "false colour"},
                 {in.Mcir, kProjected[6], "map-coloured infrared"}};
  std::vector<maps::TRgbCell> rgb;
  for (const auto& c : colours) {
    if (c.Words == nullptr || c.Words->empty()) continue;
    if (c.Words->size() < in.Fields.Lines() * maps::kFieldWords) {
      warnings.push_back(ProjectedFileName(output, c.Suffix) +
                         " not written: its colours do not cover the picture");
      continue;
    }
    // Black is the no-data value: a word without a colour is unseen, and a seen one keeps
    // each channel above it.
    projection.Gather(
        c.Words->data() + offset, maps::TRgbCell{0, 0, 0},
        [](const TRgb& v) {
          if (v[0] == 0 && v[1] == 0 && v[2] == 0) return maps::TRgbCell{0, 0, 0};
          return maps::TRgbCell{std::max<uint8_t>(1, v[0]), std::max<uint8_t>(1, v[1]),
                                std::max<uint8_t>(1, v[2])};
        },
        rgb);
    write(c.Suffix, {{"PRODUCT", c.Product}}, [&](const std::string& path, const maps::TMetadata& items) {
      maps::WriteGeoTiff(path, projection.Grid(), rgb, uint8_t{0}, items, in.KeepExisting);
    });
  }
  return result;
}

}  // namespace pellmark::decoder
