#pragma once
// The tracker's command line: the overlay of a pass, its registration and the orbit commands,
// what they are set to, and the help that names every option.
#include <optional>
#include <string>
#include <vector>

#include "core/CommandLine.hpp"
#include "orbelin/OrbitCommands.hpp"

namespace pellmark::orbelin {

struct TOrbelinOptions {
  std::vector<std::string> Positional;
  std::optional<std::string> Results;
  bool Register = false;
  // Three small files take a moment; a run still going after this is stuck.
  double TimeLimit = 120;
  TOrbitRequest Orbit;
};

// The command line that reads into `options` (which must outlive it).
core::TCommandLine OrbelinCommandLine(TOrbelinOptions& options);

// Throws core::TUsageError for what was read that does not make one of the commands.
void CheckOrbelinOptions(const TOrbelinOptions& options);

// --help: what the tracker does and every option (the exit statuses follow).
extern const char* const kOrbelinUsage;

}  // namespace pellmark::orbelin
