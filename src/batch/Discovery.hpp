#pragma once
// The naming and size rules that decide whether a file the scanner reports is a candidate
// recording. A recording's name begins MMDDhhmm; its extension is .wav or .bmp in any case.
//   1. .wav below 1323000 bytes (a minute of audio) or .bmp below 249600: "Too small:  "
//   2. first two characters outside "01".."12" as text:                 "Invalid month:  "
//   3. first four outside FirstPassDay..LastPassDay as text:            "Not in pass list:  "
// Each rejected file gets exactly one line, the reason followed by the full path. The
// comparisons are byte-wise on text, so "0x" passes the month rule and an empty day range
// (no pass list) rejects everything that gets that far.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::batch {

inline constexpr std::string_view kTooSmallReason = "Too small:  ";
inline constexpr std::string_view kInvalidMonthReason = "Invalid month:  ";
inline constexpr std::string_view kNotInPassListReason = "Not in pass list:  ";

inline constexpr int64_t kMinimumWaveBytes = 1323000;
inline constexpr int64_t kMinimumBitmapBytes = 249600;

// The skipped-list line for the file, or nothing when it is a candidate.
std::optional<std::string> DiscoverySkipLine(std::string_view path, int64_t size,
                                             std::string_view first_pass_day, std::string_view last_pass_day);

// What a run's scan leaves behind that another command would take, one processing-log line
// each (nothing when there is none), so that a run that finds nothing does not stay silent:
//   - subfolders of source that hold recordings (year folders, as an import with year folders
//     leaves them), which a run never looks into;
//   - sound files the run does not read (FLAC and the like);
//   - files skipped as "Invalid month" whose name carries another recorder's time
//     (other_recorder_names: their paths).
// The skip lines themselves stay as they are.
std::vector<std::string> ScanHints(const std::string& source,
                                   const std::vector<std::string>& other_recorder_names);

// Whether the name (without folder) carries a start time in another recorder's form
// ("gqrx_20240615_123200_137100000.wav"), which an import turns into the controller's.
bool HasOtherRecordersTime(std::string_view name);

// For the log line of a recording filed as "File in use": how to read it when its form is not
// the controller's (a rate other than 11025 Hz, float or other samples); empty otherwise.
// Iq: the file is an I/Q baseband recording, which is not a failure of the run but a kind of
// recording no decoder here reads.
struct TFormHint {
  std::string Text;
  bool Iq = false;
};
TFormHint FormHint(const std::string& path);
inline std::string ImportHint(const std::string& path) { return FormHint(path).Text; }

// The key a candidate is held under: one blank for every file when bitmaps are processed
// (so the run takes them in the order found), else the size "%9d" (largest taken first).
// Sizes of ten digits take their full width; keys still order by size below 10^10 bytes,
// more than a RIFF or BMP file can hold.
std::string CandidateSortKey(int64_t size, bool process_bitmaps);

}  // namespace pellmark::batch
