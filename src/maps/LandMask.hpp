#pragma once
// Land or water anywhere on the globe, from the shorelines of a TShore. Each bin is cut into
// rows (RowsPerBin of them, 1/60° apart for 10° bins); for each row the table keeps whether
// the row starts on land at the bin's west side and where, eastward, it crosses a shoreline.
// A point is land when an odd number of levels lies between it and the sea (land, or an island
// in a lake); a lake inside land is water.
//
// The level at the start of a row is found from the bin's south-west corner and the
// shorelines that cross a line just inside the bin's west side below the row, so the table
// depends only on the corner levels and the shorelines, both of which the data holds.
// Latitude is resolved to the row (about 1.9 km), longitude exactly.
#include <cstdint>
#include <vector>

#include "maps/Gshhg.hpp"

namespace pellmark::maps {

class TLandMask {
 public:
  explicit TLandMask(const TShore& shore, int rows_per_bin = 600);

  // Latitude -90 .. 90, any longitude (east positive, wrapped).
  bool IsLand(double lat, double lon) const;

  // The same test from the row's far side: whether the east end of the row reached by
  // walking its crossings from the west agrees with the one derived from the bin's east
  // corners. Each disagreement is a fault of the data or of its reading; the tests count them.
  int InconsistentRows() const;

 private:
  struct TRow {
    uint32_t First = 0;  // into crossings_
    uint32_t Count = 0;
    bool StartsOnLand = false;
  };
  struct TBin {
    bool Uniform = true;       // no shoreline: one level everywhere
    bool UniformLand = false;  // that level's parity
    uint32_t FirstRow = 0;
  };

  double degrees_;
  int across_;
  int down_;
  int rows_;
  std::vector<TBin> bins_;
  std::vector<TRow> table_;
  std::vector<float> crossings_;    // in 0 .. 65535 units of the bin, sorted within a row
  std::vector<uint8_t> east_land_;  // per row of a non-uniform bin, from the east corners
};

}  // namespace pellmark::maps
