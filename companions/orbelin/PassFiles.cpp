#include "orbelin/PassFiles.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "orbelin/BmpWriter.hpp"
#include "orbelin/Overlay.hpp"
#include "platform/AtomicFile.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::orbelin {

namespace {

// The files of one pass, each complete beside its name before the first is named; those not
// named when the run fails are removed.
class TStaging {
 public:
  explicit TStaging(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void Add(const std::string& name, const std::string& bytes) {
    files_.push_back(
        std::make_unique<platform::TAtomicFile>((folder_ / name).string(), platform::TAtomicMode::amReplace));
    files_.back()->Write(bytes);
  }

  // In the order the files were added; each replaces an older file of its name.
  void Commit() {
    for (const std::unique_ptr<platform::TAtomicFile>& file : files_) file->Commit();
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::unique_ptr<platform::TAtomicFile>> files_;
};

std::string ClassName(const passlist::TPassDetails& pass) {
  return std::string(recording::ClassFacts(pass.SatClass).Name);
}

std::string OverlayName(const passlist::TPassDetails& pass) { return pass.TimeKey + "ovl.bmp"; }

}  // namespace

namespace {

std::string UtcText(double seconds) { return orbit::TUtcTime::FromUnixSeconds(seconds).Text(); }

std::string StationText(const TPassGeometry& g) {
  if (!g.Station) return "none";
  char text[96];
  std::snprintf(text, sizeof text, "%.5f %.5f %.0f", g.Station->LatitudeDeg, g.Station->LongitudeDeg,
                g.Station->HeightM);
  return text;
}

}  // namespace

std::string OverlayTextFile(const passlist::TPassDetails& pass, const TMapDescription& map) {
  const std::optional<TPassTime> start = ParseTimeKey(pass.TimeKey);
  std::string text = "Pass " + pass.PassId + " of " + pass.Satellite + "\n";
  text += "Satellite:  " + pass.Satellite + " (" + ClassName(pass) + ")\n";
  if (start) {
    text += "Start:      " + StartText(*start) + " UTC\n";
    text += "End:        " + ClockText(*start, pass.Minutes) + " UTC\n";
  } else {
    text += "Time key:   " + pass.TimeKey + "\n";
  }
  text += "Duration:   " + std::to_string(pass.Minutes) + " min\n";
  text += std::string("Direction:  ") + (pass.Northbound
                                             ? "northbound (the pass starts at the bottom of the picture)\n"
                                             : "southbound (the pass starts at the top of the picture)\n");
  text += "Overlay:    " + OverlayName(pass) + ", " + std::to_string(kOverlayWidth) + " x " +
          std::to_string(OverlayLines(pass)) + " pixels, " + std::to_string(kLinesPerSecond) +
          " lines a second\n";
  if (map.Geometry == nullptr) {
    text += "Map:        none (" +
            (map.NoMapReason.empty() ? std::string("not asked for") : map.NoMapReason) + ")\n";
    return text;
  }
  const TPassGeometry& g = *map.Geometry;
  text += "Map:        coastlines, borders and a 10 degree grid in both image fields\n";
  text += "Elements:   catalogue number " + std::to_string(g.Elements.CatalogNumber) + ", epoch " +
          g.Elements.Epoch.Text() + " UTC\n";
  text += "First line: " + UtcText(g.Start) + " UTC (" +
          (g.StartPredicted ? "the pass predicted for the station" : "the time key's minute") + ")\n";
  text += "Station:    " + StationText(g) + "\n";
  text += "Scan:       909 words a field over +-55.4 degrees about nadir, across the ground track\n";
  return text;
}

std::string PassDataFile(const passlist::TPassDetails& pass, const TMapDescription& map) {
  const std::optional<TPassTime> start = ParseTimeKey(pass.TimeKey);
  std::string data;
  data += "PassId=" + pass.PassId + "\n";
  data += "TimeKey=" + pass.TimeKey + "\n";
  data += "Satellite=" + pass.Satellite + "\n";
  data += "Class=" + ClassName(pass) + "\n";
  data += std::string("Direction=") + (pass.Northbound ? "N" : "S") + "\n";
  if (start) data += "Start=" + StartText(*start) + "\n";
  data += "Minutes=" + std::to_string(pass.Minutes) + "\n";
  if (start) data += "End=" + ClockText(*start, pass.Minutes) + "\n";
  data += "OverlayImage=" + OverlayName(pass) + "\n";
  data += "OverlayWidth=" + std::to_string(kOverlayWidth) + "\n";
  data += "OverlayLines=" + std::to_string(OverlayLines(pass)) + "\n";
  data += "LinesPerSecond=" + std::to_string(kLinesPerSecond) + "\n";
  data += std::string("FirstLine=") + (pass.Northbound ? "bottom" : "top") + "\n";
  if (map.Geometry == nullptr) {
    if (!map.NoMapReason.empty()) data += "Map=none (" + map.NoMapReason + ")\n";
    return data;
  }
  const TPassGeometry& g = *map.Geometry;
  data += "Map=coast,borders,grid\n";
  data += "ElementSet=" + std::to_string(g.Elements.CatalogNumber) + " " + g.Elements.Epoch.Text() + "\n";
  data += "PassStart=" + UtcText(g.Start) + "\n";
  data += std::string("StartFrom=") + (g.StartPredicted ? "prediction" : "time key") + "\n";
  data += "Station=" + StationText(g) + "\n";
  data += "ScanHalfAngle=55.4\nFieldWords=909\nFieldColumns=86,1126\n";
  return data;
}

std::vector<std::string> WritePassFiles(const std::filesystem::path& folder,
                                        const passlist::TPassDetails& pass, const TMapDescription& map,
                                        const maps::TMapData* data) {
  if (pass.TimeKey.empty() || pass.TimeKey.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    throw std::runtime_error("the time key '" + pass.TimeKey + "' cannot begin a file name");
  const std::vector<std::string> names = {pass.TimeKey + "ovl.txt", pass.TimeKey + "pass.dat",
                                          OverlayName(pass)};
  TStaging staging(folder);
  staging.Add(names[0], OverlayTextFile(pass, map));
  staging.Add(names[1], PassDataFile(pass, map));
  std::optional<maps::TAptGeometry> geometry;
  if (map.Geometry != nullptr && data != nullptr)
    geometry.emplace(map.Geometry->Position, map.Geometry->Start, OverlayLines(pass), 8);
  staging.Add(names[2],
              EncodeBmp(DrawOverlay(pass, {geometry ? data : nullptr, geometry ? &*geometry : nullptr}),
                        OverlayPalette()));
  staging.Commit();
  return names;
}

}  // namespace pellmark::orbelin
