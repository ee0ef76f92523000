// Matching a recording against a long pass list: years of a busy station's lines, and a Sich
// recording for which no pass of its own class or Okean's is listed, so every line in time is
// asked whether it suits.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "batch/PassMatching.hpp"
#include "core/Format.hpp"
#include "core/StringList.hpp"
#include "passlist/PassDetails.hpp"

namespace {

using namespace pellmark;

core::StringList YearOfPasses() {
  static const char* const kSatellites[] = {"NOAA 15", "NOAA 18", "NOAA 19", "METEOR 3-5"};
  core::StringList passes;
  for (int day = 0; day < 365; ++day) {
    for (int i = 0; i < 20; ++i) {
      const int month = 1 + day / 31 % 12, date = 1 + day % 28, hour = i, minute = 3 * i % 60;
      const std::string key = core::Format("%.2d%.2d%.2d%.2d", month, date, hour, minute);
      auto pass = std::make_unique<passlist::TPassDetails>();
      pass->PassId = key;
      pass->TimeKey = key;
      pass->Satellite = kSatellites[i % 4];
      pass->Minutes = 15;
      passes.Add(key, std::move(pass));
    }
  }
  return passes;
}

void BM_FindPassThroughAYear(benchmark::State& state) {
  const core::StringList passes = YearOfPasses();
  const platform::LocalDateTime now{2026, 6, 20, 10, 30, 0, 0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(batch::FindPass(passes, "/in/12302359.wav", "Sich", 1000000, 0, now));
  }
  state.SetItemsProcessed(state.iterations() * passes.Count());
}

}  // namespace

BENCHMARK(BM_FindPassThroughAYear)->Unit(benchmark::kMicrosecond);
