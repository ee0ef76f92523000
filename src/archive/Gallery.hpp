#pragma once
// The gallery: a folder with a static index.html (no network, nothing but inline script and
// style, so it works from file://) showing a thumbnail card per decoded recording on a
// timeline grouped by year and month with counts, filterable by satellite and class, each card
// linking to the image and every file written for it. The cards travel as JSON data inside the
// page and are made as they scroll into view (and dropped again far out of it), so an archive
// of tens of thousands of passes opens and scrolls like a small one. The cards are kept in cards.tsv beside
// it, one line per card appended as images are written, so a resumed run adds to what an earlier run showed;
// index.html is rebuilt from all of them. Thumbnails go to thumbs/, named by a hash of the image's path, so
// no file name from the archive ever becomes one of ours.
//
// Beside the timeline the page has a map view: the coastlines (coast.js, written from the
// coarsest shoreline data there is) and each pass's footprint as an SVG polygon; choosing one
// shows its card and, where the pass was projected onto a latitude/longitude grid, that picture
// in its place (a PNG made in projected/ from the channel A GeoTIFF beside the image). The map
// library comes with the program and is written to lib/ with its licence, so the folder is
// complete on its own.
//
// The filter (satellite, class, a range of days, and a place: every pass whose footprint holds
// it) acts on both views, and can be preset from the address:
// index.html#view=map&satellite=NOAA%2015&class=NOAA&from=2019-06-01&to=2019-06-30.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/LineFile.hpp"
#include "archive/RecordingResult.hpp"
#include "maps/Gshhg.hpp"

namespace pellmark::archive {

struct TGalleryCard {
  std::string Time;  // "YYYY-MM-DD hh:mm"
  std::string Satellite;
  std::string ClassName;
  std::string Direction;
  std::string Image;                     // the image's path
  std::string Thumbnail;                 // file name in thumbs/
  std::string Recording;                 // relative to the archive's source folder; empty on old cards
  std::vector<std::string> Files;        // every file written for it (image first); empty on old cards
  std::vector<std::string> Notes;        // what the decoder said (calibration set, map placement)
  std::vector<maps::TLonLat> Footprint;  // the swath's outline; empty without a map (and on old cards)
  friend bool operator==(const TGalleryCard&, const TGalleryCard&) = default;
};

// One line of cards.tsv and back; a line that is not one (cut short, edited) reads as nothing.
// Lines of earlier runs, without recording, files and notes, or without the footprint, still
// read. The footprint keeps its degrees to two decimals (a kilometre).
std::string CardLine(const TGalleryCard& card);
std::optional<TGalleryCard> ParseCardLine(std::string_view line);

// A pass's projected picture as the map shows it: a PNG in the gallery folder and the
// longitudes and latitudes of its outer edges.
struct TProjectedOverlay {
  std::string Picture;  // relative to the gallery folder
  double West = 0, South = 0, East = 0, North = 0;
};

// The page for the cards (sorted here by time, then image path; one card per image, the last
// one given winning), with links relative to the gallery folder; `overlays` by card image.
std::string GalleryPage(std::vector<TGalleryCard> cards, const std::string& gallery_folder,
                        const std::map<std::string, TProjectedOverlay>& overlays = {});

class TGallery {
 public:
  // Creates the folder and thumbs/ when missing. Throws std::runtime_error naming the folder.
  explicit TGallery(std::string folder);

  // The thumbnail of the recording's first PNG or JPEG output (made unless it exists) and its
  // card. Safe on several threads at once; throws std::runtime_error when there is no such
  // output, or it cannot be read or the thumbnail written.
  TGalleryCard MakeCard(const TRecordingResult& result) const;
  // Whether cards.tsv held a card for the image when the gallery was opened (so an image
  // found already done needs no new one). Safe on several threads at once.
  bool HasCard(const std::string& image) const { return carded_.count(image) != 0; }
  // Appends the card to cards.tsv. Not for several threads at once.
  void Add(const TGalleryCard& card);
  // Rebuilds index.html from cards.tsv (written under a temporary name, then renamed), with
  // the map library, the coastlines and the projected pictures it needs beside it.
  void WriteIndex() const;

  const std::string& Folder() const { return folder_; }

 private:
  std::vector<TGalleryCard> ReadCards() const;

  std::string folder_;
  TLineFile cards_;
  std::set<std::string> carded_;
};

}  // namespace pellmark::archive
