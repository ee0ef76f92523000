// The map's costs: loading the coastline data (low and intermediate resolution), drawing the
// map of a 15-minute pass, and the decoder's search for a 10-minute picture's place along the
// track (721 offsets); laying a 15-minute pass onto a latitude/longitude grid (the mapping, and
// the mapping with the three GeoTIFF files of its channels and temperature written).
//   build/bench/pellmark_bench --benchmark_filter=Map
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "decoder/MapPlacement.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/OrbitPosition.hpp"
#include "maps/Projection.hpp"
#include "orbit/ElementSet.hpp"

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
  }
  std::filesystem::remove_all(folder);
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_MapProjectPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
