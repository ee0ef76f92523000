#pragma once
// How the archive reads a file it found. Recordings in the controller's own form (a RIFF WAVE
// of 8- or 16-bit PCM at 11025 Hz, whole) are read as they are, by the very rules the batch
// run reads them by. Every other file the importer reads (other rates, float, FLAC, names of
// other recorders, a WAV cut off before its header's end) is read through the importer's
// reader, name patterns and resampler: its samples are converted in memory, never written
// beside it, and its name is taken in the controller's form, as an import would name it
// ("gqrx_20240615_123200_137100000.wav" is read as "06151232_gqrx_137100000.wav" of 2024).
// An I/Q baseband recording is recognised and not converted: mixed to one channel it would
// be noise.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.hpp"

namespace pellmark::archive {

struct TRecordingInput {
  // The path whose name the run's rules read (the time, the output name, the already-done
  // test): the file's own, or its name in the controller's form in the same folder.
  std::string NamePath;
  int64_t Size = 0;                // bytes in the controller's form: the discovery and matching rules use it
  std::optional<int> Year;         // the name's, when it carries one
  bool Convert = false;            // the samples come through ConvertedRecording
  bool Iq = false;                 // an I/Q baseband: no sound to analyse
  std::vector<std::string> Notes;  // how it was read, when not as it is
  std::string Problem;             // why it cannot be read at all; empty when it can
};

// The file at path, of the scan's size and modification time; local_time as the setting says
// (a name's UTC time is then taken in local time, as the import writes it).
TRecordingInput InspectRecording(const std::string& path, int64_t size, std::time_t mtime, bool local_time);

// Whether the archive looks at a file of this name at all: a sound format the importer reads,
// or a bitmap when bitmaps are processed.
bool IsArchiveCandidate(const std::string& path, bool process_bitmaps);

// A recording converted into the controller's form in memory, readable by path for as long
// as the object lives (the analyser and the decoder open recordings by path).
class TConvertedRecording {
 public:
  explicit TConvertedRecording(const std::string& source);
  const std::string& Path() const { return path_; }

 private:
  platform::TUniqueFd fd_;
  std::string path_;
};

}  // namespace pellmark::archive
