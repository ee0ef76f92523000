#include "archive/RecordingInput.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "batch/FileNames.hpp"
#include "import/Importer.hpp"
#include "import/NamePatterns.hpp"
#include "import/SoundFile.hpp"

namespace pellmark::archive {

namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::string Describe(const import::TSoundInfo& info) {
  return info.Format + ", " + std::to_string(info.SampleRate) + " Hz, " + std::to_string(info.Channels) +
         (info.Channels == 1 ? " channel" : " channels");
}

}  // namespace

bool IsArchiveCandidate(const std::string& path, bool process_bitmaps) {
  const std::string extension = LowerExtension(path);
  if (extension == ".bmp") return process_bitmaps;
  return extension.size() > 1 && import::IsSoundFileExtension(extension.substr(1));
}

TRecordingInput InspectRecording(const std::string& path, int64_t size, std::time_t mtime, bool local_time) {
  TRecordingInput input;
  input.NamePath = path;
  input.Size = size;
  const std::string extension = LowerExtension(path);
  if (extension == ".bmp") return input;
  import::TSoundInfo info;
  try {
    info = import::ReadSoundInfo(path);
  } catch (const std::exception& error) {
    // A WAV file the library refuses is left to the analyser's own rules, as the batch run
    // leaves it; anything else cannot be read at all.
    if (extension != ".wav") input.Problem = error.what();
    return input;
  }
  input.Iq = info.Iq;
  input.Convert = !info.Iq && (!info.PlainPcm || info.SampleRate != import::kTargetRate ||
                               info.Channels > 2 || info.Truncated() || extension != ".wav");
  if (input.Convert) {
    input.Size = import::ConvertedBytes(info);
    input.Notes.push_back("read through the importer (" + Describe(info) + "), converted in memory");
  }
  if (info.Truncated()) input.Notes.push_back(info.TruncationNote());

  const std::string stem = std::filesystem::path(path).stem().string();
  const std::optional<import::TNameTime> named = import::ParseNameTime(stem);
  std::string name = stem;
  if (named && !named->Pattern->AtStart) {
    // Another recorder's name: taken as the import names it, with the year it carries.
    const import::TStartTime start = import::StartTimeOf(stem, mtime, info.Seconds(), local_time);
    name = import::OutputStem(stem, start);
    input.Year = start.Year;
  }
  if (name != stem || extension != ".wav")
    input.NamePath = std::string(batch::ExtractFilePath(path)) + name + ".wav";
  return input;
}

TConvertedRecording::TConvertedRecording(const std::string& source)
    : fd_(::memfd_create("pellmark-recording", MFD_CLOEXEC)) {
  if (!fd_.Valid())
    throw std::runtime_error(std::string("cannot convert in memory: ") + std::strerror(errno));
  import::ConvertRecording(source, fd_.Get());
  path_ = "/proc/self/fd/" + std::to_string(fd_.Get());
}

}  // namespace pellmark::archive
