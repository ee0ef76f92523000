// The map's costs: loading the coastline data (low and intermediate resolution), drawing the
// map of a 15-minute pass, and the decoder's search for a 10-minute picture's place along the
// track (721 offsets); laying a 15-minute pass onto a latitude/longitude grid (the mapping, and
// the mapping with the GeoTIFF files of its channels, temperature and scan written); a day's
// mosaic of twelve 15-minute passes (composed in memory, and the whole day from the files in
// a destination: read, composed, written as GeoTIFF and PNG with the map overlay).
//   build/bench/pellmark_bench --benchmark_filter=Map
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "archive/DayMosaics.hpp"
#include "decoder/MapPlacement.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/Mosaic.hpp"
#include "maps/OrbitPosition.hpp"
#include "maps/Projection.hpp"
#include "orbit/ElementSet.hpp"
#include "support/BenchFolder.hpp"

namespace {

using namespace pellmark;

constexpr const char* kLine1 = "1 33591U 09005A   24061.50000000  .00000120  00000-0  88000-4 0  9996";
constexpr const char* kLine2 = "2 33591  99.1900 110.3000 0013500 180.5000 179.6000 14.12800000779001";
// A southbound pass over Europe.
const double kStart = 1709284440;  // 2024-03-01 09:14:00 UTC

const maps::TMapData& Data() {
  static const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  return data;
}

void BM_MapLoad(benchmark::State& state) {
  const char resolution = static_cast<char>(state.range(0));
  for (auto _ : state) {
    const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, resolution);
    benchmark::DoNotOptimize(data.Coast.size());
  }
}
BENCHMARK(BM_MapLoad)->Arg('l')->Arg('i')->Unit(benchmark::kMillisecond);

void BM_MapDrawPass(benchmark::State& state) {
  const maps::TPositionAt position = maps::OrbitPosition(orbit::ParseElementSet(kLine1, kLine2, "NOAA 19"));
  size_t pixels = 0;
  for (auto _ : state) {
    const maps::TAptGeometry geometry(position, kStart, 1800, 8);
    pixels = 0;
    maps::DrawMap(Data(), geometry, 1800, false, [&pixels](int, int, maps::TMapLayer) { ++pixels; });
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_MapDrawPass)->Unit(benchmark::kMillisecond);

void BM_MapPlacePicture(benchmark::State& state) {
  const maps::TPositionAt position = maps::OrbitPosition(orbit::ParseElementSet(kLine1, kLine2, "NOAA 19"));
  // Three levels across the row, as sea, land and cloud would give, so that the cloud screen
  // has groups to find.
  std::vector<float> row(maps::kFieldWords);
  for (size_t w = 0; w < row.size(); ++w) row[w] = 0.2f + 0.3f * static_cast<float>(w * 3 / row.size());
  const auto field = [&](size_t, float* out) { std::copy(row.begin(), row.end(), out); };
  for (auto _ : state) {
    const decoder::TPlacement placement =
        decoder::PlacePicture(*Data().Land, position, kStart, 1200, field, field);
    benchmark::DoNotOptimize(placement.OffsetSeconds);
  }
}
BENCHMARK(BM_MapPlacePicture)->Unit(benchmark::kMillisecond);

void BM_MapProjectPass(benchmark::State& state) {
  const maps::TPositionAt position = maps::OrbitPosition(orbit::ParseElementSet(kLine1, kLine2, "NOAA 19"));
  const maps::TAptGeometry geometry(position, kStart, 1800, 0);
  const bool write = state.range(0) != 0;
  std::vector<float> field(1800 * maps::kFieldWords);
  for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<float>(i % 251);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellmark-bench-project-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<uint8_t> grey;
  std::vector<float> kelvin;
  size_t cells = 0;
  for (auto _ : state) {
    const maps::TSwathProjection projection(geometry);
    cells = projection.Sources().size();
    if (!write) continue;
    for (const char* name : {"a.tif", "b.tif"}) {
      projection.Gather(
          field.data(), uint8_t{0}, [](float v) { return static_cast<uint8_t>(v + 1); }, grey);
      maps::WriteGeoTiff((folder / name).string(), projection.Grid(), grey, 0, {{"SATELLITE", "NOAA 19"}});
    }
    projection.Gather(
        field.data(), 0.0f, [](float v) { return 200.0f + v * 0.25f; }, kelvin);
    maps::WriteGeoTiff((folder / "t.tif").string(), projection.Grid(), kelvin, 0.0f,
                       {{"SATELLITE", "NOAA 19"}});
    if (state.range(0) > 1) maps::WriteGeoTiff((folder / "scan.tif").string(), maps::ScanRaster(projection));
  }
  std::filesystem::remove_all(folder);
  state.counters["cells"] = static_cast<double>(cells);
}
// 0: the mapping alone; 1: with the channels and the temperature; 2: and the scan file too.
BENCHMARK(BM_MapProjectPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Twelve 15-minute passes of a station's day: six southbound by day and six northbound by
// night, on circular orbits whose planes lie 12.5 degrees apart, as three satellites' passes
// fall over a day; each projected once, with channel A and B of its own grey.
struct TDayPass {
  maps::TGeoRaster Scan, A, B;
};

const std::vector<TDayPass>& DayPasses() {
  static const std::vector<TDayPass> passes = [] {
    std::vector<TDayPass> day;
    for (int k = 0; k < 12; ++k) {
      const bool south = k < 6;
      const double node = -30.0 + 12.5 * (k % 6) + (south ? 180.0 : 0.0);
      // Southbound from 55 degrees north, northbound from the equator: both over the same
      // latitudes, as a station sees them.
      const double phase = south ? 125.0 : 2.0;
      const maps::TPositionAt orbit = [node, phase](double t) {
        constexpr double kRadius = 6378.137 + 850.0, kMu = 398600.4418, kTurn = 7.2921150e-5;
        constexpr double kRad = 3.14159265358979323846 / 180, kIncl = 98.7 * kRad;
        const double n = std::sqrt(kMu / (kRadius * kRadius * kRadius));
        const double u = phase * kRad + n * t, o = node * kRad - kTurn * t;
        const double x = std::cos(u), y = std::sin(u);
        return maps::TVec3{kRadius * (x * std::cos(o) - y * std::cos(kIncl) * std::sin(o)),
                           kRadius * (x * std::sin(o) + y * std::cos(kIncl) * std::cos(o)),
                           kRadius * y * std::sin(kIncl)};
      };
      const maps::TAptGeometry geometry(orbit, 0, 1800, 0);
      const maps::TSwathProjection projection(geometry);
      TDayPass pass;
      pass.Scan = maps::ScanRaster(projection);
      pass.Scan.Metadata = {{"START", "2024-03-01 0" + std::to_string(k % 10) + ":00:00 UTC"}};
      std::vector<float> field(1800 * maps::kFieldWords);
      for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<float>(1 + (i + 40 * k) % 250);
      for (maps::TGeoRaster* product : {&pass.A, &pass.B}) {
        product->Grid = projection.Grid();
        product->Bands.emplace_back();
        projection.Gather(
            field.data(), 0.0f, [](float v) { return v; }, product->Bands[0]);
        product->Metadata = pass.Scan.Metadata;
      }
      day.push_back(std::move(pass));
    }
    return day;
  }();
  return passes;
}

void BM_MapDayMosaic(benchmark::State& state) {
  const std::vector<TDayPass>& passes = DayPasses();
  std::vector<maps::TGeoRaster> scans;
  for (const TDayPass& pass : passes) scans.push_back(pass.Scan);
  size_t cells = 0;
  for (auto _ : state) {
    maps::TMosaic mosaic(scans);
    for (size_t i = 0; i < passes.size(); ++i) mosaic.Add(i, passes[i].A);
    const maps::TGeoRaster a = mosaic.Take();
    for (size_t i = 0; i < passes.size(); ++i) mosaic.Add(i, passes[i].B);
    const maps::TGeoRaster b = mosaic.Take();
    cells = a.Bands[0].size();
    benchmark::DoNotOptimize(b.Bands[0].data());
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_MapDayMosaic)->Unit(benchmark::kMillisecond);

void BM_MapDayMosaicFiles(benchmark::State& state) {
  const bench::TBenchFolder folder("pellmark-bench-mosaic");
  const std::vector<TDayPass>& passes = DayPasses();
  for (size_t i = 0; i < passes.size(); ++i) {
    const std::string stem = (folder.Path() / ("pass" + std::to_string(i))).string();
    maps::WriteGeoTiff(stem + "-scan.tif", passes[i].Scan);
    maps::WriteGeoTiff(stem + "-channel-a.tif", passes[i].A);
    maps::WriteGeoTiff(stem + "-channel-b.tif", passes[i].B);
  }
  size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder.Path() / archive::kMosaicFolder);
    state.ResumeTiming();
    written = archive::WriteDayMosaics(folder.Path().string(), &Data()).Written.size();
  }
  state.counters["files"] = static_cast<double>(written);
}
BENCHMARK(BM_MapDayMosaicFiles)->Unit(benchmark::kMillisecond);

}  // namespace
