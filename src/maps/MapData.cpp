#include "maps/MapData.hpp"

#include <cmath>

#include "maps/Earth.hpp"

namespace pellmark::maps {

TPolyline Decimate(const TPolyline& line, double minKm) {
  TPolyline out{line.Level, {}};
  if (line.Points.empty()) return out;
  out.Points.push_back(line.Points.front());
  for (size_t k = 1; k + 1 < line.Points.size(); ++k) {
    const TLonLat& last = out.Points.back();
    const TLonLat& p = line.Points[k];
    if (SurfaceKm(last.Lat, last.Lon, p.Lat, p.Lon) >= minKm) out.Points.push_back(p);
  }
  if (line.Points.size() > 1) out.Points.push_back(line.Points.back());
  return out;
}

std::vector<TPolyline> Graticule(double stepDeg, double sampleDeg) {
  std::vector<TPolyline> lines;
  const int samplesAround = static_cast<int>(std::lround(360.0 / sampleDeg));
  for (double lat = -90 + stepDeg; lat < 90 - 1e-9; lat += stepDeg) {
    TPolyline& line = lines.emplace_back();
    for (int k = 0; k <= samplesAround; ++k) line.Points.push_back({k * sampleDeg, lat});
  }
  const int samplesDown = static_cast<int>(std::lround(180.0 / sampleDeg));
  for (double lon = 0; lon < 360 - 1e-9; lon += stepDeg) {
    TPolyline& line = lines.emplace_back();
    for (int k = 1; k < samplesDown; ++k) line.Points.push_back({lon, -90 + k * sampleDeg});
  }
  return lines;
}

TMapData LoadMapData(const std::filesystem::path& folder, std::optional<char> resolution, double minKm) {
  const std::optional<char> chosen = ChooseResolution(folder, resolution);
  if (!chosen) {
    throw EMapDataError(folder.string() + ": no coastline data" +
                        (resolution ? std::string(" of resolution ") + *resolution : std::string()) +
                        " (binned_GSHHS_*.nc and binned_border_*.nc; Debian's gmt-gshhg-low installs them)");
  }
  TMapData data;
  data.Resolution = *chosen;
  const std::filesystem::path shoreFile = ShoreFileName(folder, *chosen);
  const TShore shore = ParseShore(ReadShoreFile(shoreFile), shoreFile.string());
  for (const TShoreBin& bin : shore.Bins) {
    for (const TPolyline& segment : bin.Segments) data.Coast.push_back(Decimate(segment, minKm));
  }
  const std::filesystem::path borderFile = BorderFileName(folder, *chosen);
  for (const TPolyline& line : ParseBorders(ReadBorderFile(borderFile), borderFile.string(), {1}))
    data.Borders.push_back(Decimate(line, minKm));
  data.Grid = Graticule(10.0, 0.25);
  data.Land = std::make_unique<TLandMask>(shore);
  return data;
}

}  // namespace pellmark::maps
