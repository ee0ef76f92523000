#pragma once
// The decode of a Meteor-M LRPT I/Q recording to NAME.png: the recording is streamed through
// the LRPT road (lrpt/LrptDecoder.hpp) and the MSU-MR channels it brings are written
//   NAME.png            the composite: RGB of channels 1-2-3 when all three came (by day),
//                       else 2-2-1 from the two visible ones, else the grey of the infrared
//                       channel (5, then 4, 6, 3), else of the one channel there is
//   NAME-channel-N.png  each channel received, 8-bit grey, 1568 wide, black where packets
//                       were lost
//   NAME-eq.png         the composite with each of its channels histogram-equalised
//   NAME-thermal.png    the infrared channel coloured by its grey (bright as cold), with a
//                       note that no calibration is applied
//   NAME-map.png, NAME-map-overlay.png, NAME-channel-N.tif
//                       with a map request: the composite with its map, and the projected
//                       channels
// A northbound pass is turned by 180 degrees. Everything is written under temporary names and
// named at the end, the composite last. The mode (QPSK or OQPSK at 72 ksymbol/s, or the
// interleaved 80 ksymbol/s) is found by trying each on a few stretches of the recording.
#include <string>
#include <vector>

#include "decoder/Decoder.hpp"
#include "decoder/MapRequest.hpp"
#include "decoder/ParameterString.hpp"

namespace pellmark::decoder {

// Whether the job's input is I/Q baseband to be decoded here (lrpt::IsIqSource).
bool IsLrptJob(const TJob& job);

// Every file an LRPT decode to `output` may write besides `output` itself.
std::vector<std::string> LrptOutputNames(const std::string& output);

// With a map request, the map is drawn on the composite and, when asked, the channels are
// projected (LrptMap.hpp), placed by the packets' time stamps. Throws EDecodeError for an input
// that cannot be read or holds no LRPT imagery.
TDecodeReport DecodeLrpt(const TJob& job, const TDecodeSettings& settings, std::vector<std::string>& warnings,
                         const TMapRequest* map = nullptr);

}  // namespace pellmark::decoder
