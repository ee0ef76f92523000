#pragma once
// A satellite's Earth-fixed position for the scan geometry, from one element set through the
// orbit model (SGP4/SDP4, TEME turned by Greenwich sidereal time, as the orbit library does).
// One set serves a whole pass: the pass lasts minutes, the set's age changes by as much.
#include "maps/ScanGeometry.hpp"
#include "orbit/ElementSet.hpp"

namespace pellmark::maps {

// The function throws orbit::TSgp4Error when the model fails at a time (a decayed orbit).
TPositionAt OrbitPosition(const orbit::TElementSet& elements);

}  // namespace pellmark::maps
