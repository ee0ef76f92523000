#pragma once
// The tracker's orbit commands: the station, the element files, pass prediction into the pass
// list, and the passes in progress at a time.
//
//   orbelin --station LAT LON [HEIGHT_M] [--min-elevation DEG]
//   orbelin --min-elevation DEG
//   orbelin --tle FILE...
//   orbelin --predict [--from YYYY-MM-DD] [--days N] [--satellite NAME]...
//   orbelin --passes-at YYYY-MM-DDThh:mm[:ss] [--satellite NAME]...
//
// The values after --station are values even when they begin with a minus sign. Settings
// commands may come together with --predict or --passes-at on one line; they are stored first.
// Everything is kept in the settings store under the tracker's key (settings/OrbelinInfo.hpp).
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CommandLine.hpp"
#include "orbit/UtcTime.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::orbelin {

struct TOrbitContext {
  settings::RegistryStore& Store;
  std::ostream& Out;
  std::ostream& Err;
  orbit::TUtcTime Now;  // the default start of --predict is this day
};

// What the orbit options of a command line asked for.
struct TOrbitRequest {
  std::optional<double> Latitude, Longitude, Height, MinElevation;
  std::optional<std::vector<std::string>> ElementFiles;
  bool Predict = false;
  std::optional<orbit::TUtcTime> From;
  std::optional<int> Days;
  std::vector<std::string> Satellites;
  std::optional<orbit::TUtcTime> PassesAt;
  // Predict with element sets more than 30 days from the days asked for.
  bool StaleElements = false;

  // Any orbit option was given.
  bool Any() const;
};

// The orbit options, read into `request` by the program's command line.
void AddOrbitOptions(core::TCommandLine& line, TOrbitRequest& request);
// Throws core::TUsageError for options that do not go together.
void CheckOrbitRequest(const TOrbitRequest& request);
// Runs what was asked for; returns the exit status.
int RunOrbitRequest(const TOrbitRequest& request, const TOrbitContext& context);

// Reads the orbit options alone (without the program name), then runs them; returns the exit
// status.
int RunOrbitCommand(const std::vector<std::string>& arguments, const TOrbitContext& context);

}  // namespace pellmark::orbelin
