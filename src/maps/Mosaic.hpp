#pragma once
// Passes laid onto latitude/longitude grids (Projection.hpp) composed into one raster: each
// place taken from the pass that saw it nearest nadir.
//
// What a pass saw where is its scan raster, 16-bit: band 1 the word of the field each cell
// takes (ScanGeometry.hpp: 454 at nadir), band 2 its line after the pass's first, kUnseen
// where the swath did not see. A cell's rank in a pass is the absolute scan angle of its word; a cell within
// kFadeSeconds of either end of the pass's seen time ranks behind every cell away from the ends, so the
// fading ends of one pass (the station sees the satellite low there) never win over another pass that saw the
// place well, yet still fill places no other pass saw. Equal ranks go to the pass given first.
//
// The mosaic's grid has the finest step of the passes and spans them all; longitudes are
// continued from the first pass's, so a day across the antimeridian stays one piece. A
// mosaic cell takes the pass cell its centre falls in (nearest neighbour): the passes' steps
// differ by a few per cent at most, so nothing is smoothed away.
//
// Every product is composed independently among the passes that have it, a cell of a pass
// whose product is no-data there counting as unseen, so a pass without a temperature file
// leaves its places to the others.
#include <string>
#include <vector>

#include "maps/GeoTiff.hpp"
#include "maps/Projection.hpp"

namespace pellmark::maps {

inline constexpr double kFadeSeconds = 30.0;
inline constexpr float kUnseen = 65535;

// The scan raster of a projected pass, on its grid, from the word and line each cell takes.
TGeoRaster ScanRaster(const TSwathProjection& projection);

class TMosaic {
 public:
  // The passes' scan rasters (as above), in the order that settles ties.
  // Throws std::invalid_argument when there are none or one is not a scan raster.
  explicit TMosaic(const std::vector<TGeoRaster>& scans);

  const TLatLonGrid& Grid() const { return grid_; }
  size_t Passes() const { return passes_.size(); }

  // Lays one pass's product (a raster on the same grid as its scan raster, any band count)
  // into the mosaic of that product; the first product given fixes the band count and kind.
  // Throws std::invalid_argument for a product that does not fit its pass or the others.
  void Add(size_t pass, const TGeoRaster& product);
  // The mosaic of what was added since the last Take (no-data where no pass saw), the first
  // product's metadata kept except the pass's own facts (satellite, start, element set), and
  // PASSES naming how many passes went in; no bands when nothing was added. Starts the next
  // product afresh.
  TGeoRaster Take();

 private:
  struct TPass {
    TLatLonGrid Grid;
    double Shift = 0;  // degrees added to the mosaic's longitudes to reach this pass's
    std::vector<float> Rank;
  };
  std::vector<TPass> passes_;
  TLatLonGrid grid_;
  TGeoRaster product_;
  std::vector<float> best_;  // the winning rank of each cell so far; infinity: none
  std::vector<int> contributed_;
};

}  // namespace pellmark::maps
