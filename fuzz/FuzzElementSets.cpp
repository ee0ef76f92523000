// Element files come from tracking services, mirrors and hand-kept histories: any bytes must
// read as element sets and problems, never crash, and every set read must propagate (or say
// why not), turn into geodetic coordinates and answer pass questions without hanging.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.hpp"
#include "orbit/PassPrediction.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark::orbit;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TElementHistory history;
  history.ReadText(text, "fuzz.tle");
  for (const TElementProblem& problem : history.Problems())
    if (problem.Line < 1 || problem.Message.empty()) __builtin_trap();

  const TStation station{52.0, 5.0, 10.0, 5.0};
  for (const TSatelliteHistory& satellite : history.Satellites()) {
    if (satellite.Sets.empty()) __builtin_trap();
    const TElementSet& set = satellite.Sets.front();
    const TSgp4 model(set);  // the reader already let the model check it
    for (const double minutes : {-1440.0, 0.0, 90.0, 1440.0}) {
      const TSgp4Result result = model.Propagate(minutes);
      if (!result.Ok()) continue;
      const TGeodetic point = SubSatellitePoint(result.State.Position, set.Epoch.PlusMinutes(minutes));
      if (!(std::fabs(point.LatitudeDeg) <= 90.0)) __builtin_trap();
    }
    (void)PassInProgress(satellite, station, set.Epoch);
    // A window lists the passes that rise in it, in order, each setting after it rose.
    const TUtcTime from = set.Epoch, to = set.Epoch.PlusMinutes(120);
    TUtcTime last = from;
    for (const TPass& pass : PredictPasses(satellite, station, from, to).Passes) {
      if (pass.Rise < last || !(pass.Rise < to) || pass.Set < pass.Rise) __builtin_trap();
      last = pass.Rise;
    }
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
