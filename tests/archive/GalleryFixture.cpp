// Writes a gallery for the browser tests and the timeline's measurements, through the gallery's
// own code: cards.tsv by TGallery::Add, index.html by TGallery::WriteIndex, thumbnails made
// from real grey pictures by TGallery::MakeCard, footprints by the swath outline of a real
// element set's orbit, and the first pass's projected channel A as the projection lays it out.
//
//   pellmark-gallery-fixture small FOLDER     five passes over three months of two years, one
//                                             of them named to break markup, with files and
//                                             notes; the four NOAA passes have footprints
//   pellmark-gallery-fixture large FOLDER N [footprints]
//                                             N passes spread over ten years, with footprints
//                                             when asked
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "archive/Gallery.hpp"
#include "decoder/AtomicOutput.hpp"
#include "decoder/ProjectedImages.hpp"
#include "image/PngWriter.hpp"
#include "maps/Footprint.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/OrbitPosition.hpp"
#include "maps/Projection.hpp"
#include "orbit/ElementSet.hpp"

namespace fs = std::filesystem;
using namespace pellmark;

namespace {

// A grey picture with a gradient and bands, so a thumbnail shows something.
void WritePicture(const std::string& path, uint32_t width, uint32_t height, int seed) {
  decoder::TAtomicOutput output(path);
  image::WritePng(output.File(), path, width, height, image::TPngKind::Grey8, [&](uint32_t y, uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x)
      row[x] = static_cast<uint8_t>(96 + 80 * std::sin((x + 7.0 * seed) / 23.0) * std::cos(y / (9.0 + seed)));
  });
  output.Commit();
}

const orbit::TElementSet& Elements() {
  static const orbit::TElementSet elements = orbit::ParseElementSet(
      "1 33591U 09005A   24001.50000000  .00000100  00000-0  79000-4 0  9998",
      "2 33591  99.1000  50.0000 0014000 100.0000 260.0000 14.12500000780009", "NOAA 19");
  return elements;
}

// Five minutes of a pass starting `after` seconds past the element set's epoch.
maps::TAptGeometry Geometry(double after) {
  return maps::TAptGeometry(maps::OrbitPosition(Elements()), Elements().Epoch.UnixSeconds() + after, 600, 0);
}

// Channel A of the pass laid onto its grid, as the projection writes it beside the picture:
// bands across the track and a gradient along it, 0 where the swath saw nothing.
void WriteProjected(const std::string& picture, const maps::TAptGeometry& geometry) {
  const maps::TSwathProjection projection(geometry);
  std::vector<uint8_t> field(600 * maps::kFieldWords);
  for (size_t i = 0; i < field.size(); ++i)
    field[i] =
        static_cast<uint8_t>(40 + (i / maps::kFieldWords) / 4 + ((i % maps::kFieldWords) / 101 % 2) * 60);
  std::vector<uint8_t> cells;
  projection.Gather(
      field.data(), uint8_t{0}, [](uint8_t v) { return v; }, cells);
  maps::WriteGeoTiff(decoder::ProjectedFileName(picture, "-channel-a"), projection.Grid(), cells, 0,
                     {{"SATELLITE", "NOAA 19"}});
}

archive::TRecordingResult Result(const fs::path& images, const std::string& name, const std::string& time,
                                 const std::string& satellite, const std::string& class_name, int seed) {
  archive::TRecordingResult result;
  result.Relative = time.substr(0, 4) + "/" + name + ".wav";
  result.Time = time;
  result.Satellite = satellite;
  result.ClassName = class_name;
  result.Direction = seed % 2 ? "northbound" : "southbound";
  const std::string picture = (images / (name + ".png")).string();
  WritePicture(picture, 416, 160, seed);
  result.Outputs.push_back(picture);
  return result;
}

int Small(const fs::path& folder) {
  const fs::path images = folder / "images";
  fs::create_directories(images);
  archive::TGallery gallery((folder / "gallery").string());
  const std::string hostile = "06151240 <img src=x onerror=\"window.pwned=1\"> & <b>bold";
  std::vector<archive::TRecordingResult> results = {
      Result(images, "06151235", "2019-06-15 12:35", "NOAA 15", "NOAA", 1),
      Result(images, hostile, "2019-06-15 12:40", "NOAA 19", "NOAA", 2),
      Result(images, "07011405", "2019-07-01 14:05", "METEOR 3-5", "Meteor", 3),
      Result(images, "01021000", "2020-01-02 10:00", "NOAA 15", "NOAA", 4),
      Result(images, "01021130", "2020-01-02 11:30", "NOAA 19", "NOAA", 5),
  };
  // The NOAA passes were placed on their orbit, an orbit and a half apart, so each footprint
  // lies elsewhere; the first was projected too.
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i].ClassName == "NOAA") results[i].Footprint = maps::SwathOutline(Geometry(9000.0 * i), 120);
  WriteProjected(results.front().Outputs.front(), Geometry(0));
  // The first has products, a map and the decoder's notes.
  archive::TRecordingResult& first = results.front();
  for (const char* suffix : {"-thermal.png", "-colour.png", "-map.png"}) {
    const std::string product = (images / ("06151235" + std::string(suffix))).string();
    WritePicture(product, 208, 160, 6);
    first.Outputs.push_back(product);
  }
  first.Messages = {"calibration: default set", "map: placed by the coastline, 2 px east"};
  results[1].Messages = {"note </script><script>window.pwned=2</script>"};
  for (const archive::TRecordingResult& result : results) gallery.Add(gallery.MakeCard(result));
  gallery.WriteIndex();
  return 0;
}

int Large(const fs::path& folder, long count, bool footprints) {
  const fs::path images = folder / "images";
  fs::create_directories(images);
  archive::TGallery gallery((folder / "gallery").string());
  // One real picture and thumbnail that every card shows; the cards are what is measured.
  const archive::TGalleryCard shown =
      gallery.MakeCard(Result(images, "picture", "2015-01-01 00:00", "NOAA 15", "NOAA", 1));
  const char* satellites[] = {"NOAA 15", "NOAA 18", "NOAA 19", "METEOR 3-5"};
  // A day of one satellite's passes, cycled through: the cards' size is what counts.
  std::vector<std::vector<maps::TLonLat>> outlines;
  for (int k = 0; footprints && k < 14; ++k)
    outlines.push_back(maps::SwathOutline(Geometry(6100.0 * k), 120));
  for (long i = 0; i < count; ++i) {
    // Ten years of passes, evenly: month and day from the index.
    const long minutes = i * (10L * 365 * 24 * 60 / count);
    const long day = minutes / (24 * 60);
    char time[32];
    std::snprintf(time, sizeof time, "%04ld-%02ld-%02ld %02ld:%02ld", 2015 + day / 365,
                  1 + (day % 365) / 31 % 12, 1 + (day % 365) % 28, minutes / 60 % 24, minutes % 60);
    archive::TGalleryCard card = shown;
    card.Time = time;
    card.Satellite = satellites[i % 4];
    card.ClassName = i % 4 == 3 ? "Meteor" : "NOAA";
    card.Image = (images / ("pass-" + std::to_string(i) + ".png")).string();
    card.Recording = "pass-" + std::to_string(i) + ".wav";
    card.Files = {card.Image};
    if (footprints && card.ClassName == "NOAA") card.Footprint = outlines[i % outlines.size()];
    gallery.Add(card);
  }
  gallery.WriteIndex();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "small") return Small(args[1]);
    if ((args.size() == 3 || (args.size() == 4 && args[3] == "footprints")) && args[0] == "large")
      return Large(args[1], std::stol(args[2]), args.size() == 4);
  } catch (const std::exception& error) {
    std::cerr << "pellmark-gallery-fixture: " << error.what() << "\n";
    return 1;
  }
  std::cerr << "usage: pellmark-gallery-fixture small FOLDER | large FOLDER COUNT [footprints]\n";
  return 2;
}
