#pragma once
// The mosaics of each UTC day of the passes projected into an archive's destination: every
// NAME-scan.tif under it (the decoder's projection of a pass, ProjectedImages.hpp) with the
// projected products beside it, grouped by the day of the pass's first line, composed
// (maps/Mosaic.hpp) into
//   DEST/mosaics/YYYY-MM-DD-<product>.tif   the mosaic, GeoTIFF on the finest of the passes' grids
//   DEST/mosaics/YYYY-MM-DD-<product>.png   the same to look at (maps/MosaicPictures.hpp)
//   DEST/mosaics/YYYY-MM-DD-map-overlay.png coastlines, borders and graticule on that grid, RGBA
//                                           (when map data is given)
// Only the files in the destination decide, so runs over the same destination (again, resumed,
// other shards) give the same mosaics. A day whose files are all there and none older than
// any of its passes' files is left as it is; any other is written anew, each file atomically
// replacing the last. Passes go in in the order of their paths, which settles ties.
//
// A pass whose files cannot be read is left out with a problem naming it; a file that cannot
// be written raises image::EImageError (the destination's fault, not a pass's).
#include <string>
#include <vector>

#include "maps/MapData.hpp"

namespace pellmark::archive {

inline constexpr const char* kMosaicFolder = "mosaics";

struct TMosaicOutcome {
  size_t Days = 0;      // days with passes
  size_t Composed = 0;  // of those, written anew
  std::vector<std::string> Written;
  std::vector<std::string> Problems;
};

TMosaicOutcome WriteDayMosaics(const std::string& dest, const maps::TMapData* map);

}  // namespace pellmark::archive
