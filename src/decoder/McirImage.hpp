#pragma once
// Map-coloured infrared: the land mask seen through the picture's scan geometry, coloured as
// sea or land (Palettes.hpp's McirColour), under the cloud the calibrated infrared shows. It is
// a product of a placed picture: without the map's placement the land mask cannot be laid
// under it.
//
// Cloud is told by being colder than the clear ground of its kind nearby, not by a fixed
// temperature: clear polar sea in winter is colder than low cloud over the tropics. The clear
// ground's temperature is the warm end (the 90th percentile) of the land's, and of the sea's,
// words within each minute of lines, interpolated between the minutes' middles; cloud seldom
// hides nine tenths of a minute's ground. A kind with too few words in a minute to tell takes
// its value over the whole pass, and one with too few over the pass the other kind's.
#include <vector>

#include "decoder/Palettes.hpp"
#include "maps/LandMask.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::decoder {

// The colour of each word of lines [0, lines) of the picture as received (not turned), row
// by row; black where a word has no temperature (kelvin NaN) or looks past the Earth.
// `geometry` places those lines; `kelvin` holds lines * kFieldWords temperatures.
std::vector<TRgb> McirColours(const maps::TLandMask& land, const maps::TAptGeometry& geometry,
                              const std::vector<float>& kelvin, size_t lines);

}  // namespace pellmark::decoder
