#pragma once
// The map and the projected channels of a Meteor-M LRPT pass, written beside its picture:
//   NAME-map.png          the composite (or the first channel received) with the map drawn in
//   NAME-map-overlay.png  the map alone, RGBA
//   NAME-channel-N.tif    each channel received on a latitude/longitude grid, 8-bit (when the
//                         request asks for the projection)
// in the colours and with the metadata of the NOAA pictures' maps. The lines are placed on the
// orbit by the MSU-MR packets' own time stamps (lrpt/ScanTime.hpp), so no matching against the
// Earth is needed; a pass without stamps is placed at the recording's start, and says so. A
// northbound picture is shown turned by 180°, and its map turns with it; the projected
// channels lie on the grid whichever way the picture is shown.
#include <string>
#include <vector>

#include "decoder/MapRequest.hpp"
#include "image/Rows.hpp"
#include "lrpt/ChannelAssembler.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::decoder {

struct TLrptMapResult {
  std::string Placement;
  double Start = 0;  // Unix seconds of row 0
  double SecondsPerRow = 0;
  std::vector<std::string> Written, Kept;
};

// "dest/name.png" and channel 4 give "dest/name-channel-4.tif".
std::string LrptProjectedName(const std::string& output, int channel);

// The geometry of the pass's rows as the packets' stamps place them (the recording's start when
// there are none), with what the user should read about it in `placement`.
maps::TScanGeometry LrptGeometry(const TMapRequest& request, const lrpt::TChannelAssembler& channels,
                                 std::string& placement, double& seconds_per_row);

// `picture` fills the rows of the picture as shown (RGB, 1568 wide, turned when northbound);
// without one, the 1-2-3 composite (or the first channel received) is shown. Throws
// EDecodeError when a file cannot be written; std::invalid_argument for a pass without lines or
// a request without a position.
TLrptMapResult WriteLrptMap(const std::string& output, const TMapRequest& request,
                            const lrpt::TChannelAssembler& channels, bool northbound,
                            const image::TRows& picture, std::vector<std::string>& warnings);

}  // namespace pellmark::decoder
