// The analyser on arbitrary audio: any samples in any of the layouts a recorder may leave
// must end in a class or a clear error (TAnalyserError, or the player's message), never a
// crash, a hang or a NaN leaking into the result. At least 9.5 s so the whole chain runs,
// at most 20 s per input; the second byte picks the position and the fax option.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "FuzzSupport.hpp"
#include "FuzzWaveBuilder.hpp"
#include "analysis/SignalAnalysis.hpp"
#include "dsp/SignalProcessing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  if (size < 2) return 0;
  static fuzz::TFuzzWave wave;
  wave.Write(data[0], data + 2, size - 2, 9.5, 20);
  const float position = static_cast<float>(data[1] & 0x7F) / 127.0f;
  const bool force_fax = (data[1] & 0x80) != 0;
  dsp::TSignalAverage average;
  int32_t tone = 0;
  float elapsed = 0;
  analysis::TAnalysisLog log;
  try {
    const analysis::TSatelliteClass found =
        analysis::AnalyseFile(wave.Path(), force_fax, position, tone, &average, elapsed, &log,
                              [](const std::string&, const std::string&) {});
    if (found > analysis::scWEFAX) __builtin_trap();
    if (!std::isfinite(elapsed)) __builtin_trap();
  } catch (const std::exception&) {
    // A refusal with its message.
  }
  fuzz::CheckDescriptors();
  return 0;
}
