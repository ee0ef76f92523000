#pragma once
// The decoder's command line: its options, what they are set to, and the help that names them.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandLine.hpp"
#include "decoder/ParameterString.hpp"
#include "dunmerrow/MapSetup.hpp"

namespace pellmark::dunmerrow {

struct TDunmerrowOptions {
  std::vector<std::string> Positional;
  bool Quiet = false;
  bool Register = false;
  // Longer than Pellmark's own wait for a decoder to finish, so a queued copy outlasts it.
  double LockTimeout = 600;
  // The longest pass decodes in seconds; a decode still running after this is stuck, and its
  // lock would hold up every later recording.
  double TimeLimit = 600;
  bool Overwrite = false;
  std::optional<double> MinHold;
  std::optional<std::string> Products, Satellite;
  std::optional<std::string> IqFormat;
  std::optional<double> SampleRate;
  TMapOptions Map;
};

// The command line that reads into `options` (which must outlive it).
core::TCommandLine DunmerrowCommandLine(TDunmerrowOptions& options);

// How long to wait for another decoder's lock: none, a wait without end, for a --lock-timeout
// beyond kEndlessLockWait seconds ("inf" among them), which no clock could count down.
std::optional<std::chrono::milliseconds> LockWait(const TDunmerrowOptions& options);
inline constexpr double kEndlessLockWait = 1e9;

// Throws core::TUsageError for what was read that does not make a command.
void CheckDunmerrowOptions(const TDunmerrowOptions& options);

// The decode the options ask for: the one-argument form split as Pellmark joins it, or INPUT
// OUTPUT and the parameters, then --overwrite, --products and --satellite on top. Throws
// core::TUsageError for an argument that does not split.
decoder::TJob DunmerrowJob(const TDunmerrowOptions& options);

// --help: what the decoder does, its parameters and every option (the exit statuses follow).
extern const char* const kDunmerrowUsage;

}  // namespace pellmark::dunmerrow
