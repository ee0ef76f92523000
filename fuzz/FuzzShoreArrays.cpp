// The coastline files are outside data: whatever arrays a damaged or hostile file holds, the
// checks must refuse them with a message or build shorelines whose points lie in their bins,
// and the land mask built from them must answer every place without reading out of bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "FuzzSupport.hpp"
#include "maps/Gshhg.hpp"
#include "maps/LandMask.hpp"

namespace {

template <typename T>
std::vector<T> Array(FuzzedDataProvider& in, size_t most) {
  std::vector<T> values(in.ConsumeIntegralInRange<size_t>(0, most));
  for (T& v : values) v = in.ConsumeIntegral<T>();
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark::maps;
  FuzzedDataProvider in(data, size);
  // Layouts that tile the globe, and some that do not.
  constexpr int kMinutes[] = {10800, 5400, 3600, 600, 7, 0, -600};
  TShoreArrays a;
  a.BinSizeMinutes = in.PickValueInArray(kMinutes);
  a.BinsAcross = a.BinSizeMinutes > 0 ? 21600 / a.BinSizeMinutes : in.ConsumeIntegral<int8_t>();
  a.BinsDown = a.BinSizeMinutes > 0 ? 10800 / a.BinSizeMinutes : in.ConsumeIntegral<int8_t>();
  const size_t bins = a.BinsAcross > 0 && a.BinsDown > 0 && a.BinsAcross * a.BinsDown <= 700
                          ? static_cast<size_t>(a.BinsAcross * a.BinsDown)
                          : 4;
  a.FirstSegmentOfBin.resize(bins);
  a.SegmentsInBin.resize(bins);
  a.CornerLevels.resize(bins);
  int32_t next = 0;
  for (size_t b = 0; b < bins; ++b) {
    // Mostly consistent runs, so that the checks further on are reached too.
    const auto count = static_cast<int16_t>(in.ConsumeIntegralInRange<int>(-1, 3));
    a.FirstSegmentOfBin[b] = in.ConsumeBool() ? next : in.ConsumeIntegral<int32_t>();
    a.SegmentsInBin[b] = count;
    a.CornerLevels[b] = in.ConsumeIntegral<int16_t>();
    next += count;
  }
  a.SegmentInfo = Array<int32_t>(in, 64);
  a.FirstPointOfSegment = Array<int32_t>(in, 64);
  a.AntarcticFlag.assign(a.SegmentInfo.size(), 0);
  if (in.ConsumeBool()) a.FirstPointOfSegment.resize(a.SegmentInfo.size());
  a.PointX = Array<uint16_t>(in, 256);
  a.PointY = Array<uint16_t>(in, 256);
  if (in.ConsumeBool()) a.PointY.resize(a.PointX.size());
  try {
    const TShore shore = ParseShore(a, "fuzz.nc");
    for (const TShoreBin& bin : shore.Bins) {
      for (const TPolyline& line : bin.Segments) {
        if (line.Points.empty()) __builtin_trap();
        for (const TLonLat& p : line.Points)
          if (p.Lon < bin.West || p.Lon > bin.West + shore.BinDegrees || p.Lat < bin.South ||
              p.Lat > bin.South + shore.BinDegrees)
            __builtin_trap();
      }
    }
    const TLandMask mask(shore, 16);
    for (const double lat : {-90.0, -45.5, 0.0, 12.3, 89.99, 90.0})
      for (const double lon : {-720.0, -0.001, 0.0, 179.9, 359.999, 1e6}) mask.IsLand(lat, lon);
    mask.InconsistentRows();
  } catch (const EMapDataError& e) {
    if (std::string_view(e.what()).substr(0, 9) != "fuzz.nc: ") __builtin_trap();
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
