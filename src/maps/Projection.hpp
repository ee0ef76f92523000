#pragma once
// A scanner's picture (a NOAA APT field, an MSU-MR channel) laid onto a regular latitude/longitude grid
// (equirectangular, the same step in degrees both ways), as a GIS expects a plain geographic raster.
//
// The grid's step is the ground distance between two lines under the satellite at mid-pass,
// in degrees of latitude on the mean sphere (about 4 km for APT, 1 km for LRPT); it spans the swath's extent.
// Each cell takes the word that sees its centre (nearest neighbour), found by laying the picture's lattice of
// lines and words, thinned to every kLatticeStep, onto the grid as triangles and interpolating line and word
// inside each: the geometry is smooth over a few words, and the triangles tile the swath, so no cell the
// swath saw is left empty, and every cell it did not see has no source. Longitudes are continued across ±180°
// (a pass over the antimeridian has cells beyond it); triangles that span the pole, where longitude has no
// meaning, are left out.
//
// The mapping is made once per pass; each product is then one gather through it.
#include <cstdint>
#include <vector>

#include "maps/ScanGeometry.hpp"

namespace pellmark::maps {

inline constexpr int kLatticeStep = 4;

// Cell (column, row) covers longitudes West + column * Step .. + Step and latitudes
// North - row * Step .. - Step.
struct TLatLonGrid {
  double West = 0, North = 0, Step = 0;
  int Width = 0, Height = 0;
  double CellLon(double column) const { return West + (column + 0.5) * Step; }
  double CellLat(double row) const { return North - (row + 0.5) * Step; }
};

class TSwathProjection {
 public:
  static constexpr int32_t kNoSource = -1;
  // The geometry's lines [0, geometry.Lines()) are the field's rows, as received (not turned).
  // Throws std::invalid_argument for a pass without lines.
  explicit TSwathProjection(const TScanGeometry& geometry);

  const TLatLonGrid& Grid() const { return grid_; }
  // Per cell, row by row: the index line * the scanner's words + word of the word it takes,
  // or kNoSource.
  const std::vector<int32_t>& Sources() const { return sources_; }

  // out[cell] = convert(field[source]) or no_data; `field` holds Lines() rows of the scanner's
  // words.
  template <typename TOut, typename TIn, typename TConvert>
  void Gather(const TIn* field, TOut no_data, TConvert convert, std::vector<TOut>& out) const {
    out.resize(sources_.size());
    for (size_t i = 0; i < sources_.size(); ++i)
      out[i] = sources_[i] == kNoSource ? no_data : convert(field[sources_[i]]);
  }

 private:
  TLatLonGrid grid_;
  std::vector<int32_t> sources_;
};

}  // namespace pellmark::maps
