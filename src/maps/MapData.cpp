/*
 * Prepares everything a map is drawn from: it picks a resolution, parses the shorelines and
 * borders, and thins each line through Decimate before storing it. Graticule adds computed lines
 * beside those read from disk. The land mask is built from the shorelines as parsed, so thinning
 * for drawing does not move its crossings.
 */
#include "maps/MapData.hpp"

#include <cmath>

#include "maps/Earth.hpp"

namespace pellmark::maps {

TPolyline Decimate(const TPolyline& line, double min_km) {
  TPolyline out{line.Level, {}};
  if (line.Points.empty()) return out;
  out.Points.push_back(line.Points.front());
  // Distance is measured from the last kept point, not the previous one, so short steps add up:
  // with min_km 1 and points at 0, 0.4, 0.8 and 1.3 km along a straight line, 0 and 1.3 stay.
  for (size_t k = 1; k + 1 < line.Points.size(); ++k) {
    const TLonLat& last = out.Points.back();
    const TLonLat& p = line.Points[k];
    if (SurfaceKm(last.Lat, last.Lon, p.Lat, p.Lon) >= min_km) out.Points.push_back(p);
  }
  if (line.Points.size() > 1) out.Points.push_back(line.Points.back());
  return out;
}

std::vector<TPolyline> Graticule(double step_deg, double sample_deg) {
  std::vector<TPolyline> lines;
  const int samples_around = static_cast<int>(std::lround(360.0 / sample_deg));
  // The small tolerance keeps a sum rounded just under 90 from adding a line at the pole.
  for (double lat = -90 + step_deg; lat < 90 - 1e-9; lat += step_deg) {
    TPolyline& line = lines.emplace_back();
    // With sample_deg 0.25 this gives 1441 points, the last at 360°, so the parallel closes on its
    // start.
    for (int k = 0; k <= samples_around; ++k) line.Points.push_back({k * sample_deg, lat});
  }
  const int samples_down = static_cast<int>(std::lround(180.0 / sample_deg));
  for (double lon = 0; lon < 360 - 1e-9; lon += step_deg) {
    TPolyline& line = lines.emplace_back();
    for (int k = 1; k < samples_down; ++k) line.Points.push_back({lon, -90 + k * sample_deg});
  }
  return lines;
}

TMapData LoadMapData(const std::filesystem::path& folder, std::optional<char> resolution, double min_km) {
  const std::optional<char> chosen = ChooseResolution(folder, resolution);
  if (!chosen) {
    throw EMapDataError(folder.string() + ": no coastline data" +
                        (resolution ? std::string(" of resolution ") + *resolution : std::string()) +
                        " (binned_GSHHS_*.nc and binned_border_*.nc; Debian's gmt-gshhg-low installs them)");
  }
  TMapData data;
  data.Resolution = *chosen;
  const std::filesystem::path shore_file = ShoreFileName(folder, *chosen);
  const TShore shore = ParseShore(ReadShoreFile(shore_file), shore_file.string());
  for (const TShoreBin& bin : shore.Bins) {
    for (const TPolyline& segment : bin.Segments) data.Coast.push_back(Decimate(segment, min_km));
  }
  const std::filesystem::path border_file = BorderFileName(folder, *chosen);
  for (const TPolyline& line : ParseBorders(ReadBorderFile(border_file), border_file.string(), {1}))
    data.Borders.push_back(Decimate(line, min_km));
  data.Grid = Graticule(10.0, 0.25);
  data.Land = std::make_unique<TLandMask>(shore);
  return data;
}

}  // namespace pellmark::maps
