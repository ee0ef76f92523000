// The importer's sound-file inspection and the archive's reading of a recording, on arbitrary
// bytes: users' SDR recorders write these files, cut off or odd. The first byte picks the
// file's name (the archive reads the extension and the recorder's name pattern) and the zone
// setting; the rest is the file. Besides the sanitizers' findings:
// - what ReadSoundInfo says is consistent: a positive rate and channel count, frames not
//   negative and never more than the header announced, I/Q only at its rates in two channels,
//   and the same I/Q verdict as IsIqBaseband itself;
// - a file the archive converts comes out in the controller's form, whole, about as long as
//   the archive's size estimate said.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.hpp"
#include "archive/RecordingInput.hpp"
#include "dsp/WaveCommon.hpp"
#include "import/SoundFile.hpp"

namespace {

using namespace pellmark;

#define Check(condition) CheckThat(condition, #condition)

void CheckThat(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_sound_file: not so: %s\n", what);
  std::abort();
}

constexpr const char* kNames[] = {
    "06151232.wav",                        // the controller's own form
    "gqrx_20240615_123200_137100000.wav",  // another recorder's name
    "SDRSharp_20240615_123200Z_137100000Hz_AF.wav",
    "baseband_137900000Hz_12-32-00_15-06-2024.wav",
    "06151232.flac",
    "recording.wav",
    "06151232.aiff",
    "06151232.ogg",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

void CheckInfo(const import::TSoundInfo& info, const std::string& path) {
  Check(info.SampleRate > 0 && info.Channels > 0);
  Check(info.Frames >= 0 && info.HeaderFrames >= info.Frames);
  Check(!info.Format.empty());
  if (info.Iq)
    Check(info.Channels == 2 && info.SampleRate >= import::kFirstIqRate &&
          info.SampleRate <= import::kLastIqRate);
  if (info.Channels == 2 && info.SampleRate >= import::kFirstIqRate && info.SampleRate <= import::kLastIqRate)
    Check(info.Iq == import::IsIqBaseband(path));
  Check(info.Truncated() == !info.TruncationNote().empty());
}

void CheckConverted(const archive::TRecordingInput& input, const std::string& path) {
  const archive::TConvertedRecording converted(path);
  const import::TSoundInfo out = import::ReadSoundInfo(converted.Path());
  Check(out.SampleRate == import::kTargetRate && out.Channels == 1 && out.PlainPcm && !out.Truncated());
  // The analyser and the decoder read it by the batch run's rules.
  int32_t rate = 0, frames = 0;
  Check(dsp::GetWaveFileInfo(converted.Path(), rate, frames) && rate == import::kTargetRate &&
        frames == out.Frames);
  // The resampler's filters hold back or add a few frames at the ends.
  const int64_t estimated = (input.Size - 44) / 2;
  const int64_t slack = 64 + estimated / 100;
  if (std::getenv("FUZZ_SOUND_VERBOSE")) {
    const import::TSoundInfo in = import::ReadSoundInfo(path);
    std::fprintf(stderr, "in: %s %d Hz %d ch %lld frames (header %lld); estimated %lld, converted %lld\n",
                 in.Format.c_str(), in.SampleRate, in.Channels, static_cast<long long>(in.Frames),
                 static_cast<long long>(in.HeaderFrames), static_cast<long long>(estimated),
                 static_cast<long long>(out.Frames));
  }
  Check(out.Frames >= estimated - slack && out.Frames <= estimated + slack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzz::ScratchFolder() + "/" + kNames[data[0] % kNameCount];
  const bool local_time = (data[0] / kNameCount) % 2 != 0;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!out) std::abort();
  }
  try {
    CheckInfo(import::ReadSoundInfo(path), path);
  } catch (const import::TImportError&) {
  }
  const std::time_t june_2024 = 1718454720;
  const archive::TRecordingInput input =
      archive::InspectRecording(path, static_cast<int64_t>(size - 1), june_2024, local_time);
  Check(!input.NamePath.empty());
  if (input.Convert && input.Problem.empty()) {
    try {
      CheckConverted(input, path);
    } catch (const import::TImportError&) {
    }
  }
  std::remove(path.c_str());
  fuzz::CheckDescriptors();
  return 0;
}
