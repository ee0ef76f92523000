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
#include <string>
#include <string_view>
#include <vector>

#include "orbit/UtcTime.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::orbelin {

// Whether an argument is one of the orbit commands or their options.
bool IsOrbitOption(std::string_view argument);

struct TOrbitContext {
  settings::RegistryStore& Store;
  std::ostream& Out;
  std::ostream& Err;
  orbit::TUtcTime Now;  // the default start of --predict is this day
};

// Runs the command line (without the program name); returns the exit status.
int RunOrbitCommand(const std::vector<std::string>& arguments, const TOrbitContext& context);

// The satellites --predict takes when none is named: those whose name begins with the name of
// a class Pellmark recognises (NOAA, METEOR, RESURS, OKEAN, SICH, ...).
bool IsWeatherSatellite(std::string_view name);

}  // namespace pellmark::orbelin
