#pragma once
// The archive run: the batch run's decisions over a whole archive, without its waits, on
// several threads, decoding in-process. It scans the source folder (its subfolders too when
// recursive; links to files are read, linked folders never entered) for every file the
// importer reads (RecordingInput: other recorders' rates, formats and names are read through
// it in memory), keeps the recordings of its shard, vets each name by the rules of discovery
// against the day range of the recording's year, and hands the candidates, largest first, to
// Jobs workers. An I/Q baseband recording is reported as such, not analysed. Each worker decides as the
// batch run does (already done, class, pass, parameters) and decodes through the decoder
// library into the destination folder (mirroring the source's subfolders). An image is
// written without a name and linked in complete, never over an existing file, so a run killed
// at any moment leaves no partial image and a second run does exactly what is left. A NOAA
// picture is linked in after its products and map files; one that is there without the map
// files or the products this run asks for (every pass makes them: channels, equalised) is
// completed: the missing files are made by decoding again, the picture is kept as it is.
//
// Every recording of the shard ends as one result, given to the observer one at a time as it
// is reached. A recording that cannot be read, analysed or decoded fails alone and the run
// goes on; a destination that cannot be written (unwritable, full) stops the run: no worker
// takes another recording, FatalError says why. A stop request does the same without an error.
//
// Runs over the same folders may meet (a shard run twice, overlapping shards): a recording is
// decoded under a claim on its image's name in the destination (a hidden .NAME.decoding
// there while it lasts), so of runs that reach it at once one decodes it and the others
// report it taken; one that gets the claim after the image is in reports it already done.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/PassSource.hpp"
#include "archive/RecordingResult.hpp"
#include "archive/Shard.hpp"
#include "batch/RecordingDecision.hpp"
#include "maps/MapData.hpp"
#include "orbit/ElementHistory.hpp"
#include "platform/Clock.hpp"

namespace pellmark::archive {

class TGallery;
class TPredictedPasses;

// What a NOAA picture's map is drawn from: the coastlines and the element sets, read once
// and shared by every worker (only read from, so they need no lock; the history must have
// been settled, by asking for its Satellites(), before the run).
struct TArchiveMaps {
  maps::TMapData Data;
  orbit::TElementHistory History;
  // Each placed picture also laid onto a latitude/longitude grid, as GeoTIFF beside it.
  bool Project = false;
};

struct TArchiveSettings {
  std::string Source;
  std::string Dest;
  bool Recursive = false;
  unsigned Jobs = 1;  // at least 1
  TShard Shard;
  bool DryRun = false;          // decide everything, write nothing
  bool ProcessBitmaps = false;  // *.bmp recordings too, as the batch run's setting says
  int32_t OffsetMinutes = 0;    // added to a name's time before matching (local names)
  bool UseLocalTime = false;    // names are in local time: another recorder's UTC name is taken so
  std::vector<std::string> DecoderParams;
  batch::TRunRequest Run;  // products in place of the entries' and redo, for this run
};

// Told of each result as it is reached, one call at a time (never two at once), from any of
// the run's threads. An exception from it stops the run with its message as FatalError.
class IArchiveObserver {
 public:
  virtual ~IArchiveObserver() = default;
  // After the scan: how many recordings this run will report.
  virtual void Started(size_t total) { (void)total; }
  virtual void RecordingDone(const TRecordingResult& result, size_t done, size_t total) = 0;
};

struct TArchiveServices {
  IPassSource& Passes;
  const platform::IClock& Clock;        // fills the fields a name lacks
  batch::TAnalyseFileFunction Analyse;  // empty: the analyser
  std::function<bool()> StopRequested;  // polled before each recording; may be empty
  IArchiveObserver* Observer = nullptr;
  TGallery* Gallery = nullptr;  // cards for decoded recordings; may be null
  // Passes predicted from element sets: a recording that no pass matches is matched to the
  // predicted pass in progress at its time, with a note saying so. May be null.
  const TPredictedPasses* Predicted = nullptr;
  // With these, each NOAA picture decoded also gets NAME-map.png and NAME-map-overlay.png,
  // placed as the decoder places them; the satellite is the pass's. May be null.
  const TArchiveMaps* Maps = nullptr;
};

struct TArchiveSummary {
  size_t Total = 0;  // recordings of the shard found by the scan
  size_t Decoded = 0;
  size_t WouldDecode = 0;
  size_t Completed = 0;  // images found without all asked beside them, completed
  size_t AlreadyDone = 0;
  size_t Skipped = 0;
  size_t Failed = 0;
  size_t Taken = 0;  // being decoded by another run over the same folders
  std::map<std::string, size_t> SkipReasons;
  bool Stopped = false;    // a stop request or a fatal error left recordings untouched
  std::string FatalError;  // why the run stopped itself; empty otherwise
  double Seconds = 0;
  size_t Reached() const {
    return Decoded + WouldDecode + Completed + AlreadyDone + Skipped + Failed + Taken;
  }
};

TArchiveSummary RunArchive(const TArchiveSettings& settings, TArchiveServices& services);

// One line: "decoded 3, already done 1, skipped 2 (Too small 1, Unknown type 1), failed 0;
// 6 of 6 recordings in 1.2 s (5.0 a second)"; "completed N (missing maps or products made)"
// follows the first count when there were such, and ", taken 2" the failed count when another
// run took some.
std::string SummaryLine(const TArchiveSummary& summary);

// Why the destination folder cannot take an image (it cannot be created, written or is full),
// found by writing a small unnamed file there; nothing when it can.
std::optional<std::string> DestinationProblem(const std::string& folder);

}  // namespace pellmark::archive
