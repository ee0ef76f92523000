#pragma once
// One decode, chosen by the output's name as Pellmark builds it:
//   NAME.png   an I/Q recording (lrpt/IqReader.hpp): Meteor-M LRPT, its composite and
//              channels (LrptDecode.hpp);
//   NAME.png   a NOAA APT recording: 8-bit grey PNG of the whole pass, 2080 columns (sync A,
//              space, channel A, telemetry, then the same for B), one row per line, column 0
//              the first word of sync A;
//   NAME.jpg   another AM class: grey JPEG, one row per line at its line rate (2 or 4 lines a
//              second), column 0 the start of the line's mark;
//   NAME       a bitmap: NAME-a.png, the bitmap in grey.
//   and for NOAA, the products the settings ask for beside NAME.png (ProductList.hpp).
// A northbound pass is turned by 180° so north is up. The image is written under a
// temporary name and renamed when complete; on any failure nothing is left behind. A NOAA
// picture gets its name last, after its products and map files: a picture under its name
// means everything its decode was asked for is there (or could not be made), so a decode
// killed on the way leaves no picture to be taken for done.
#include <string>
#include <string_view>
#include <vector>

#include "decoder/MapRequest.hpp"
#include "decoder/ParameterString.hpp"

namespace pellmark::decoder {

struct TDecodeReport {
  std::string Written;  // the image's path
  std::string Kind;     // "NOAA APT", "Meteor LRPT", "AM", "bitmap"
  unsigned Width = 0;
  unsigned Lines = 0;
  unsigned SyncedLines = 0;  // lines whose sync was found where the track expected it
  unsigned Relocks = 0;      // jumps of the track after lost or added samples
  double LinesPerSecond = 0;
  std::string Contrast;                        // "telemetry wedges", "percentiles", "raw", "none"
  std::vector<std::string> Products;           // the products' paths
  std::vector<std::string> Notes;              // about the calibration: which set, which channel
  unsigned CroppedTop = 0, CroppedBottom = 0;  // noisy lines left out of the products
  std::string ChannelA, ChannelB;              // as the telemetry names them, when read
  std::string Composite;                       // LRPT: the channels NAME.png shows
  std::string Map;                             // with a map request: how the map was placed
  double MapStart = 0;                         // and the first line's time then, Unix seconds
  // Products and map files of the decode's names that were there and were kept, not written:
  // never replaced without O.
  std::vector<std::string> Kept;
  // With a map request that asks for them: the projected pictures' paths (ProjectedImages.hpp).
  std::vector<std::string> Projected;
  bool ImageKept = false;  // CompleteExisting: the picture was there and was not written again
  // NOAA: the most envelope samples held in memory at once; the rest of the pass's envelope
  // waits in a spill file (EnvelopeStore.hpp).
  size_t EnvelopeHeld = 0;
};

// Every file a decode to `output` may write, whatever its settings: the image (NAME-a.png for a
// bitmap), and for NOAA each product and the two map files. Nothing else of that name is ever
// touched by a decode.
std::vector<std::string> DecodeOutputNames(const std::string& output);

// The pictures of a decode to `output` that a viewer offers, by what they are: the image
// (NAME-a.png for a bitmap), and for NOAA the map alone, the picture with its map and each
// product under its list name, in the order of kProductNames. Names only: which of them are
// there is for the caller to look at. Throws as Decode does for an output of no known kind.
struct TDecodePictures {
  struct TProductPicture {
    std::string_view Name;  // "thermal", "colour", ...
    std::string Path;
  };
  std::string Image;
  std::string MapOverlay;  // empty for kinds that have no map
  std::string Map;
  std::vector<TProductPicture> Products;
};
TDecodePictures DecodePictures(const std::string& output);

// The decoded pictures among a folder's files: each PNG or JPEG image that is not one of the
// files a decode to another PNG in `paths` writes beside it (its products and map files), in
// the order given. Other files are left out.
std::vector<std::string> DecodedPicturesAmong(const std::vector<std::string>& paths);

// Throws EDecodeError (or core::TUsageError for an output name it cannot tell the kind of).
// `warnings` receives what the user should hear about but does not stop the decode.
// With a map request, a NOAA decode also writes NAME-map.png and NAME-map-overlay.png
// (MapImages.hpp), and when it asks to project, the GeoTIFF files of ProjectedImages.hpp.
TDecodeReport Decode(const TJob& job, const TDecodeSettings& settings, std::vector<std::string>& warnings,
                     const TMapRequest* map = nullptr);

// The whole job as a caller hands it over: the parameter tokens read (their warnings first in
// `warnings`), then the decode. The dunmerrow program and the archive front end both come in
// here, so what a decode learns to do reaches both. The token O lifts the job's and the map's
// KeepExisting.
TDecodeReport RunJob(const TJob& job, std::vector<std::string>& warnings, const TMapRequest* map = nullptr);

}  // namespace pellmark::decoder
