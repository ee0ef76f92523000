/*
 * Wraps an orbit model in a function that propagates it to a Unix time and turns the result into
 * Earth-fixed coordinates.
 */
#include "maps/OrbitPosition.hpp"

#include <memory>

#include "orbit/Frames.hpp"
#include "orbit/Sgp4.hpp"

namespace pellmark::maps {

TPositionAt OrbitPosition(const orbit::TElementSet& elements) {
  // Shared ownership lets the returned function and its copies outlive this call with one model
  // between them.
  const auto model = std::make_shared<const orbit::TSgp4>(elements);
  return [model](double t) {
    const orbit::TUtcTime time = orbit::TUtcTime::FromUnixSeconds(t);
    const orbit::TSgp4Result result = model->PropagateTo(time);
    if (!result.Ok())
      throw orbit::TSgp4Error(result.Status,
                              model->Elements().Name + ": " + orbit::Sgp4StatusText(result.Status));
    const orbit::TVector3 p = orbit::TemeToEarthFixed(result.State.Position, time);
    return TVec3{p.X, p.Y, p.Z};
  };
}

}  // namespace pellmark::maps
