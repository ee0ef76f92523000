// The decoder's whole command line on arbitrary words (the input split at NUL bytes): the
// options, the check of what goes together and the job they make, all as dunmerrow's main reads
// them, without the decode itself. Any words end in a run (status 0) or a usage error (2) told
// on the error stream, never a crash; what was taken reaches the job as given.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.hpp"
#include "core/CommandLine.hpp"
#include "core/Errors.hpp"
#include "decoder/ParameterString.hpp"
#include "dunmerrow/Options.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Has(const std::vector<std::string>& tokens, const std::string& token) {
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  if (size > 4096) return 0;
  // Nothing is opened, so the words may name any path.
  const std::vector<std::string> words = fuzz::SplitWords(data, size, false);
  const std::vector<std::string_view> args(words.begin(), words.end());
  dunmerrow::TDunmerrowOptions options;
  core::TCommandLine line = dunmerrow::DunmerrowCommandLine(options);
  std::ostringstream out, err;
  std::optional<int> status = line.Answer(
      args, out, err, [](std::ostream& help) { help << dunmerrow::kDunmerrowUsage; }, "dunmerrow fuzz",
      [&options] { dunmerrow::CheckDunmerrowOptions(options); });
  if (!status && !options.Register) {
    try {
      const decoder::TJob job = dunmerrow::DunmerrowJob(options);
      std::vector<std::string> warnings;
      decoder::ParseParameters(job.Parameters, warnings);
      Check(job.KeepExisting == !options.Overwrite);
      if (options.Products) Check(Has(job.Parameters, "P:" + *options.Products));
      if (options.Satellite) Check(job.Parameters.back() == "M:" + *options.Satellite);
      const std::optional<std::chrono::milliseconds> wait = dunmerrow::LockWait(options);
      if (wait) Check(wait->count() >= 0 && wait->count() <= dunmerrow::kEndlessLockWait * 1000);
      Check(options.TimeLimit >= 0 && options.TimeLimit <= 86400);
      status = 0;
    } catch (const core::TUsageError& e) {
      status = line.Refuse(e, err);
    }
  }
  const int code = status.value_or(0);
  Check(code == 0 || code == 2);
  if (code == 2) Check(err.str().rfind("dunmerrow: ", 0) == 0);
  fuzz::CheckDescriptors();
  return 0;
}
