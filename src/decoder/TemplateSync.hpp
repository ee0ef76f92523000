#pragma once
// Lines of the AM classes other than NOAA (Meteor, Resurs, Okean, Sich, Okean-O, Meteosat,
// WEFAX), found without knowing their sync: each opens with the same mark (a tone burst, a
// staircase, black and white pulses), which is what stays the same from line to line.
//
// The line rate is 2 or 4 lines a second, told by the envelope's autocorrelation: a line of a
// quarter second also repeats at half a second, a half-second line does not repeat at a
// quarter.
//
// The mark is learned from 8 lines folded at the nominal length, in the energy of the
// envelope's fast changes (its difference from a 9-point average, squared and averaged
// again): a tone burst becomes a block of energy, a black or white pulse a bump at each edge,
// while the picture is mostly smooth. Of every stretch of an eighth of a line, the one with
// the most energy and the least disagreement between the lines holds the mark; the mark
// starts where that energy first rises and runs to its last strong change within half a line.
// The correlator is the slope of the mark's energy, made zero-mean: its edges place a line to
// about a sample, where a burst's own cycles would give side peaks a cycle apart and the
// energy block a peak as wide as itself. A line's start is the start of the mark.
#include <optional>
#include <string>
#include <vector>

#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

// 2 or 4 lines a second from an envelope at `rate` samples a second; 2 when it cannot tell.
double MeasureLinesPerSecond(const std::vector<float>& envelope, double rate);

// Throws EDecodeError naming `name` when too short or when no line repeats.
TLineTrack FindTemplateLines(const std::vector<float>& envelope, double line_samples,
                             const std::string& name);

}  // namespace pellmark::decoder
