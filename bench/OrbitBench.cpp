// Pass prediction: 10 low-orbit satellites over one station for 10 days, as one --predict of
// a station with a full weather list does, and the model alone.
//   build/bench/pellmark_bench --benchmark_filter=Orbit
#include <benchmark/benchmark.h>

#include <vector>

#include "orbit/PassPrediction.hpp"

namespace {

using namespace pellmark::orbit;

// Ten sun-synchronous orbits spread over the planes and phases, with a history of one set a
// day for each, as a history file holds them.
TElementHistory TenSatellites() {
  TElementHistory history;
  for (int s = 0; s < 10; ++s) {
    for (int day = 0; day < 12; ++day) {
      TElementSet set;
      set.Name = "NOAA " + std::to_string(10 + s);
      set.CatalogNumber = 40000 + s;
      set.EpochYear = 2024;
      set.EpochDay = 60.5 + day;
      set.Epoch = TUtcTime::FromCalendar(2024, 1, 1).PlusDays(set.EpochDay - 1);
      set.BStar = 1e-4;
      set.InclinationDeg = 98.7 + 0.1 * s;
      set.RaanDeg = 36.0 * s + 0.986 * day;
      set.Eccentricity = 0.001;
      set.ArgPerigeeDeg = 90.0;
      set.MeanAnomalyDeg = 37.0 * s + 25.0 * day;
      set.MeanMotion = 14.1 + 0.02 * s;
      history.Add(set);
    }
  }
  return history;
}

void BM_OrbitPredictTenSatellitesTenDays(benchmark::State& state) {
  const TElementHistory history = TenSatellites();
  const TStation station{52.0, 5.0, 10.0, 0.0};
  const TUtcTime from = TUtcTime::FromCalendar(2024, 3, 1);
  size_t passes = 0;
  for (auto _ : state) {
    passes = 0;
    for (const TSatelliteHistory& satellite : history.Satellites())
      passes += PredictPasses(satellite, station, from, from.PlusDays(10)).Passes.size();
    benchmark::DoNotOptimize(passes);
  }
  state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_OrbitPredictTenSatellitesTenDays)->Unit(benchmark::kMillisecond);

void BM_OrbitSgp4Propagate(benchmark::State& state) {
  const TElementHistory history = TenSatellites();
  const TSgp4 model(history.Satellites()[0].Sets[0]);
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.Propagate(t));
    t += 1.0;
  }
}
BENCHMARK(BM_OrbitSgp4Propagate);

}  // namespace
