// The decoder's whole decode on arbitrary audio: any samples, in any layout the reader takes,
// with the parameters and the kind of output picked by the input's first bytes, must end in
// an image (and the products asked for) or an EDecodeError, never a crash, and leave no
// temporary file behind. The audio is at least 2 s and at most 2 minutes, so long inputs
// reach the line tracking's relocks and the telemetry frames of the products.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.hpp"
#include "FuzzWaveBuilder.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/Decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  if (size < 3) return 0;
  static fuzz::TFuzzWave wave;
  wave.Write(data[0], data + 3, size - 3, 2, 120);
  static const std::string folder = fuzz::ScratchFolder() + "/decode";
  std::filesystem::create_directories(folder);

  decoder::TJob job;
  // The reader takes the path as it is; the output is named after it, as Pellmark names it.
  job.Input = wave.Path();
  const std::string base = std::filesystem::path(job.Input).filename().string();
  job.Output = folder + "/" + base + ((data[1] & 1) ? ".jpg" : ".png");
  const char* const kTokens[] = {"N",    "S",    "C0", "C1", "G0.5",  "G2", "F11000",   "F11050",
                                 "L120", "L240", "H",  "X",  "P:all", "R0", "M:NOAA15", "P:colour"};
  for (int bit = 1; bit < 8; ++bit) {
    if (data[1] & (1 << bit)) job.Parameters.push_back(kTokens[(data[2] + bit) % std::size(kTokens)]);
  }
  std::vector<std::string> warnings;
  const decoder::TDecodeSettings settings = decoder::ParseParameters(job.Parameters, warnings);
  try {
    const decoder::TDecodeReport report = decoder::Decode(job, settings, warnings);
    if (report.Written.empty() || !std::filesystem::exists(report.Written)) __builtin_trap();
    std::filesystem::remove(report.Written);
    for (const std::string& product : report.Products) {
      if (!std::filesystem::exists(product)) __builtin_trap();
      std::filesystem::remove(product);
    }
  } catch (const decoder::EDecodeError&) {
  } catch (const core::TUsageError&) {
  }
  // On success the image was removed above, on failure none may be left: nothing stays.
  if (!std::filesystem::is_empty(folder)) __builtin_trap();
  fuzz::CheckDescriptors();
  return 0;
}
