// The decoder's one-string form, as a program (or a hand) may pass it: any bytes must split
// into a job or be refused with a usage error, at a cost bounded by their length, and a
// split job must be made of the text's own pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.hpp"
#include "decoder/ParameterString.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark::decoder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const TJob job = SplitParameterString(text);
    // "input output" are the text's start, and the output is named after the input.
    if (text.substr(0, job.Input.size()) != job.Input || text.size() <= job.Input.size() ||
        text[job.Input.size()] != ' ' || text.substr(job.Input.size() + 1, job.Output.size()) != job.Output) {
      __builtin_trap();
    }
    if (job.Output.find('/') == std::string::npos) __builtin_trap();
    std::vector<std::string> warnings;
    const TDecodeSettings settings = ParseParameters(job.Parameters, warnings);
    if (!(settings.Gamma >= 0.2 && settings.Gamma <= 5) ||
        (settings.Contrast != 0 && settings.Contrast != 1)) {
      __builtin_trap();
    }
  } catch (const pellmark::core::TUsageError&) {
  }
  for (const std::string& token : SplitTokens(text)) {
    if (token.empty() || token.find(' ') != std::string::npos) __builtin_trap();
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
