#pragma once
// Lines of the AM classes other than NOAA (Meteor, Resurs, Okean, Sich, Okean-O, Meteosat,
// WEFAX), found without knowing their sync: each opens with the same mark (a tone burst, a
// staircase, black and white pulses), which is what stays the same from line to line.
//
// The line rate is 2 or 4 lines a second, told by the envelope's autocorrelation: a line of a
// quarter second also repeats at half a second, a half-second line does not repeat at a
// quarter. The sync is learned from 8 lines folded at the nominal length: of every stretch of
// an eighth of a line, the one whose folded mean varies most while the lines agree most is the
// mark, and that stretch, made zero-mean, is the correlator the line tracker follows. A line's
// start is the start of that stretch.
#include <optional>
#include <string>
#include <vector>

#include "dunmerrow/LineTracker.hpp"

namespace pellmark::dunmerrow {

// 2 or 4 lines a second from an envelope at `rate` samples a second; 2 when it cannot tell.
double MeasureLinesPerSecond(const std::vector<float>& envelope, double rate);

// Throws EDecodeError naming `name` when too short or when no line repeats.
TLineTrack FindTemplateLines(const std::vector<float>& envelope, double lineSamples, const std::string& name);

}  // namespace pellmark::dunmerrow
