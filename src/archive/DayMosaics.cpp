#include "archive/DayMosaics.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>

#include "decoder/ProjectedImages.hpp"
#include "image/ImageError.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/Mosaic.hpp"
#include "maps/MosaicPictures.hpp"
#include "orbit/UtcTime.hpp"

namespace pellmark::archive {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kScanSuffix = "-scan.tif";

struct TPassFiles {
  std::string Scan;
  std::map<std::string, std::string> Products;  // product name to file
};

// "2024-03-01 09:14:23 UTC" to its day.
std::optional<std::string> DayOf(const std::string& start) {
  std::string_view text(start);
  if (text.ends_with(" UTC")) text.remove_suffix(4);
  const std::optional<orbit::TUtcTime> time = orbit::TUtcTime::Parse(text);
  if (!time) return std::nullopt;
  return time->DateText();
}

// The products projected beside a pass, as the decoder names them.
TPassFiles PassFiles(const std::string& scan) {
  TPassFiles pass{scan, {}};
  const std::string stem = scan.substr(0, scan.size() - kScanSuffix.size());
  for (const std::string& name : decoder::ProjectedFileNames(stem + ".png")) {
    if (name == scan || name.size() < stem.size() + 5) continue;
    std::error_code error;
    if (!fs::is_regular_file(name, error)) continue;
    pass.Products.emplace(name.substr(stem.size() + 1, name.size() - stem.size() - 5), name);
  }
  return pass;
}

fs::file_time_type Modified(const std::string& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  return error ? fs::file_time_type::min() : time;
}

bool UpToDate(const std::vector<TPassFiles>& passes, const std::vector<std::string>& outputs) {
  fs::file_time_type newest = fs::file_time_type::min();
  for (const TPassFiles& pass : passes) {
    newest = std::max(newest, Modified(pass.Scan));
    for (const auto& [product, file] : pass.Products) newest = std::max(newest, Modified(file));
  }
  return std::all_of(outputs.begin(), outputs.end(), [newest](const std::string& output) {
    std::error_code error;
    return fs::exists(output, error) && Modified(output) >= newest;
  });
}

std::string Product(const std::string& folder, const std::string& day, const std::string& name,
                    const char* extension) {
  return (fs::path(folder) / (day + "-" + name + extension)).string();
}

void ComposeDay(const std::string& folder, const std::string& day, const std::vector<TPassFiles>& passes,
                const maps::TMapData* map, TMosaicOutcome& outcome) {
  std::vector<maps::TGeoRaster> scans;
  std::vector<const TPassFiles*> used;
  for (const TPassFiles& pass : passes) {
    try {
      maps::TGeoRaster scan = maps::ReadGeoTiff(pass.Scan);
      // One at a time, so that a damaged file names itself.
      (void)maps::TMosaic({scan});
      scans.push_back(std::move(scan));
      used.push_back(&pass);
    } catch (const std::exception& error) {
      outcome.Problems.push_back(pass.Scan + ": left out of the mosaic: " + error.what());
    }
  }
  if (scans.empty()) return;
  maps::TMosaic mosaic(scans);
  scans.clear();
  std::map<std::string, std::vector<size_t>> products;
  for (size_t i = 0; i < used.size(); ++i)
    for (const auto& [product, file] : used[i]->Products) products[product].push_back(i);
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) throw image::EImageError(folder + ": cannot make the folder: " + made.message());
  for (const auto& [product, holders] : products) {
    for (const size_t i : holders) {
      const std::string& file = used[i]->Products.at(product);
      try {
        mosaic.Add(i, maps::ReadGeoTiff(file));
      } catch (const std::exception& error) {
        outcome.Problems.push_back(file + ": left out of the mosaic: " + error.what());
      }
    }
    maps::TGeoRaster raster = mosaic.Take();
    if (raster.Bands.empty()) continue;
    raster.Metadata.emplace_back("DAY", day);
    const std::string tif = Product(folder, day, product, ".tif"),
                      png = Product(folder, day, product, ".png");
    maps::WriteGeoTiff(tif, raster);
    maps::WriteRasterPng(png, raster);
    outcome.Written.push_back(tif);
    outcome.Written.push_back(png);
  }
  if (map != nullptr) {
    const std::string overlay = Product(folder, day, "map-overlay", ".png");
    maps::WriteMapOverlayPng(overlay, mosaic.Grid(), *map);
    outcome.Written.push_back(overlay);
  }
  ++outcome.Composed;
}

}  // namespace

TMosaicOutcome WriteDayMosaics(const std::string& dest, const maps::TMapData* map) {
  TMosaicOutcome outcome;
  const fs::path folder = fs::path(dest) / kMosaicFolder;
  std::vector<std::string> scans;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dest, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code kind;
    if (it->is_directory(kind) && (name.starts_with(".") || path == folder)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!name.starts_with(".") && name.ends_with(kScanSuffix) && it->is_regular_file(kind))
      scans.push_back(path.string());
  }
  if (error) outcome.Problems.push_back(dest + ": not every folder could be read: " + error.message());
  std::sort(scans.begin(), scans.end());

  std::map<std::string, std::vector<TPassFiles>> days;
  for (const std::string& scan : scans) {
    try {
      const std::optional<std::string> day =
          DayOf(maps::MetadataValue(maps::ReadGeoTiffMetadata(scan), "START"));
      if (!day) {
        outcome.Problems.push_back(scan + ": left out of the mosaic: it gives no start");
        continue;
      }
      days[*day].push_back(PassFiles(scan));
    } catch (const image::EImageError& e) {
      outcome.Problems.push_back(scan + ": left out of the mosaic: " + e.what());
    }
  }
  for (const auto& [day, passes] : days) {
    ++outcome.Days;
    std::vector<std::string> outputs;
    std::map<std::string, bool> products;
    for (const TPassFiles& pass : passes)
      for (const auto& [product, file] : pass.Products) products[product] = true;
    for (const auto& [product, _] : products) {
      outputs.push_back(Product(folder.string(), day, product, ".tif"));
      outputs.push_back(Product(folder.string(), day, product, ".png"));
    }
    if (map != nullptr) outputs.push_back(Product(folder.string(), day, "map-overlay", ".png"));
    if (UpToDate(passes, outputs)) continue;
    ComposeDay(folder.string(), day, passes, map, outcome);
  }
  return outcome;
}

}  // namespace pellmark::archive
