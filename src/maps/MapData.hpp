#pragma once
// The lines a map is drawn from, loaded once: shorelines (coasts, and the shores of lakes and
// of islands in them), national borders and a graticule, each line thinned so that no two
// kept points lie closer than the picture can show, and the land mask for telling land from
// sea.
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "maps/Gshhg.hpp"
#include "maps/LandMask.hpp"

namespace pellmark::maps {

struct TMapData {
  char Resolution = 'l';
  std::vector<TPolyline> Coast;
  std::vector<TPolyline> Borders;
  std::vector<TPolyline> Grid;
  std::unique_ptr<TLandMask> Land;
};

// Drops the points of a line that lie within min_km of the last point kept; the first and the
// last point always stay.
TPolyline Decimate(const TPolyline& line, double min_km);

// Lines of latitude and longitude every step_deg degrees (the poles left out), sampled every
// sample_deg along each.
std::vector<TPolyline> Graticule(double step_deg, double sample_deg);

// Reads the shoreline and border files of the resolution (ChooseResolution), thins them to
// min_km and builds the land mask. Throws EMapDataError when the data is not there or damaged.
TMapData LoadMapData(const std::filesystem::path& folder, std::optional<char> resolution,
                     double min_km = 1.0);

}  // namespace pellmark::maps
