#pragma once
// What became of one recording of an archive run: one report line, one step of the progress,
// one count of the summary and, when an image was written, one gallery card.
#include <cstdint>
#include <string>
#include <vector>

#include "maps/Gshhg.hpp"

namespace pellmark::archive {

enum class TResultStatus {
  rsDecoded,      // the image was written
  rsWouldDecode,  // --dry-run: everything decided, nothing written
  rsCompleted,    // its image was there without all this run asks beside it (map files,
                  // products): the missing ones were made, the image kept; the reason lists them
  rsAlreadyDone,  // an image of it was there with everything this run asks beside it
  rsSkipped,      // a listed reason: too small, invalid month, not in pass list, unknown type,
                  // no pass found, no decoder parameters
  rsFailed,       // could not be read, analysed or decoded; the reason is the error
  rsTaken,        // another run over the same folders was decoding it at that moment
};

// "decoded", "would decode", "completed", "already done", "skipped", "failed", "taken".
const char* StatusName(TResultStatus status);

struct TRecordingResult {
  std::string Path;      // as the scan found it
  std::string Relative;  // to the source folder
  int64_t Size = 0;
  int Year = 0;
  std::string Time;       // "YYYY-MM-DD hh:mm" of the name in its year; empty when unreadable
  std::string ClassName;  // the analyser's; empty when none
  std::string PassId;     // the matched pass; empty when none
  std::string Satellite;
  std::string Direction;  // "northbound", "southbound" or empty
  std::string Parameters;
  std::vector<std::string> Outputs;   // images written (or found, when already done)
  std::vector<std::string> Replaced;  // those of Outputs that replaced a file of an earlier decode
  TResultStatus Status = TResultStatus::rsFailed;
  std::string Reason;                 // the skip reason ("Too small", "No NOAA pass found", ...), the
                                      // error, or what a completion made
  std::vector<std::string> Messages;  // what the analyser or the decoder wanted the user to see
  std::string Note;                   // how the pass was found, when not from a pass list
  // A NOAA picture placed on its orbit (a map was made): the outline of the ground it shows.
  std::vector<maps::TLonLat> Footprint;
  double AnalysisMs = 0;
  double DecodeMs = 0;
};

// The report line: one JSON object, no line break inside.
std::string ReportLine(const TRecordingResult& result);

}  // namespace pellmark::archive
