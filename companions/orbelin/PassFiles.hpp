#pragma once
// The three files of a pass in the results folder, named after its time key:
//   <TimeKey>ovl.txt   the pass for people, one "Label:  value" line each
//   <TimeKey>pass.dat  the pass for programs, one key=value line each (keys below)
//   <TimeKey>ovl.bmp   the overlay picture (Overlay.hpp)
// Each is written complete under a temporary name (platform/AtomicFile.hpp) and then renamed
// into place, the picture last: Pellmark waits for the picture and then moves all three,
// so when it appears the other two are already whole.
//
// pass.dat keys, in this order: PassId, TimeKey, Satellite, Class (the class name, or Unknown),
// Direction (N or S), Start (MM-DD hh:mm in UTC; left out when the time key is not a
// time), Minutes, End (hh:mm in UTC; likewise), OverlayImage, OverlayWidth, OverlayLines,
// LinesPerSecond, FirstLine (top or bottom: where the start of the pass lies); then the
// geometry the map was drawn with: Map (drawn, or none and why), and when drawn
// ElementSet (the satellite's catalogue number and epoch, YYYY-MM-DD hh:mm:ss UTC),
// PassStart (the first line's time, YYYY-MM-DD hh:mm:ss UTC), StartFrom (prediction: the
// pass predicted for the station; time key: its minute), Station (latitude, longitude in
// degrees, height in m, or none), ScanHalfAngle (55.4 degrees), FieldWords (909) and
// FieldColumns (86,1126: each image field's first column as received).
#include <filesystem>
#include <string>
#include <vector>

#include "maps/MapData.hpp"
#include "orbelin/PassGeometry.hpp"
#include "passlist/PassDetails.hpp"

namespace pellmark::orbelin {

// The map part of the files: the geometry used, or why there is no map.
struct TMapDescription {
  const TPassGeometry* Geometry = nullptr;
  std::string NoMapReason;
};

std::string OverlayTextFile(const passlist::TPassDetails& pass, const TMapDescription& map = {});
std::string PassDataFile(const passlist::TPassDetails& pass, const TMapDescription& map = {});

// Writes the three files into folder and returns their names (text, data, picture). Throws
// std::runtime_error naming the file when one cannot be written, leaving none of this run's
// temporary files behind; a time key that could not be part of a file name is refused before
// anything is written.
// With a geometry and map data, the picture carries the map.
std::vector<std::string> WritePassFiles(const std::filesystem::path& folder,
                                        const passlist::TPassDetails& pass, const TMapDescription& map = {},
                                        const maps::TMapData* data = nullptr);

}  // namespace pellmark::orbelin
