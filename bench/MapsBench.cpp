// The map's costs: loading the coastline data (low and intermediate resolution), drawing the
// map of a 15-minute pass, and the decoder's search for a 10-minute picture's place along the
// track (721 offsets).
//   build/bench/pellmark_bench --benchmark_filter=Map
#include <benchmark/benchmark.h>

#include <vector>

#include "decoder/MapPlacement.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/OrbitPosition.hpp"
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

}  // namespace
