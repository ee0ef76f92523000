#pragma once
// The decoder's command line: its options, what they are set to, and the help that names them.
#include <optional>
#include <string>
#include <vector>

#include "core/CommandLine.hpp"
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
  TMapOptions Map;
};

// The command line that reads into `options` (which must outlive it).
core::TCommandLine DunmerrowCommandLine(TDunmerrowOptions& options);

// --help: what the decoder does, its parameters and every option (the exit statuses follow).
extern const char* const kDunmerrowUsage;

}  // namespace pellmark::dunmerrow
