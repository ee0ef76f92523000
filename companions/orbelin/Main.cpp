// orbelin: the tracker Pellmark starts for the overlay of a NOAA pass; it also keeps the station
// and the element sets and predicts the pass list.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "maps/MapData.hpp"
#include "orbelin/OrbitCommands.hpp"
#include "orbelin/Overlay.hpp"
#include "orbelin/PassFiles.hpp"
#include "orbelin/PassGeometry.hpp"
#include "orbelin/PassLookup.hpp"
#include "orbelin/Registration.hpp"
#include "passlist/PassList.hpp"
#include "platform/ExePath.hpp"
#include "platform/Watchdog.hpp"
#include "settings/RegistryStore.hpp"

namespace {

using namespace pellmark;
using namespace pellmark::orbelin;

constexpr int kExitFailure = pellmark::exitstatus::kError;
// Three small files take a moment; a run still going after this is stuck.
constexpr double kDefaultTimeLimit = 120;

constexpr const char* kUsage = R"(Usage: orbelin PASSID
       orbelin --register --results DIR
       orbelin --station LAT LON [HEIGHT_M] [--min-elevation DEG]
       orbelin --tle FILE...
       orbelin --predict [--from YYYY-MM-DD] [--days N] [--satellite NAME]...
                         [--stale-elements]
       orbelin --passes-at YYYY-MM-DDThh:mm[:ss] [--satellite NAME]...

Writes the overlay files of one pass. Run in the results folder, as Pellmark runs it, it
finds the pass PASSID in PassList.txt there (letter case ignored) and writes, named after
the pass's time key MMDDhhmm:
  MMDDhhmmovl.bmp   the overlay: 8-bit palettised BMP, 2080 x (2 lines a second over the
                    pass, 1 to 60 minutes) like the decoded NOAA picture; index 0 (black)
                    is the one transparent colour, where nothing is drawn. In each image
                    field: the map (coastlines and lake shores yellow, national borders
                    red, a 10-degree grid blue; turned by 180 degrees for a northbound
                    pass, as the picture is), the satellite, start, direction, duration and
                    pass id, and a yellow mark with its UTC time every minute (a southbound
                    pass starts at the top, a northbound one at the bottom)
  MMDDhhmmovl.txt   the pass for people: "Label:  value" lines
  MMDDhhmmpass.dat  the pass for programs, key=value lines: PassId, TimeKey, Satellite,
                    Class, Direction (N/S), Start (MM-DD hh:mm), Minutes, End (hh:mm),
                    OverlayImage, OverlayWidth, OverlayLines, LinesPerSecond, FirstLine,
                    then Map (coast,borders,grid, or none and why) and with a map
                    ElementSet (catalogue number, epoch), PassStart (the first line,
                    YYYY-MM-DD hh:mm:ss), StartFrom (prediction or time key), Station
                    (lat lon height_m, or none), ScanHalfAngle, FieldWords, FieldColumns
The map needs the element files (--tle) with a set for the pass's satellite and Debian's
coastline data (gmt-gshhg-low); with a station (--station) the pass is predicted again to
find its start to the second, else the time key's minute is the start. The year is the
dated pass-list line's, else the latest year not putting the pass more than a day ahead.
Times are UTC. Each file is written under a temporary name and renamed when complete, the
picture last. An id not in the pass list writes nothing.

Pass list lines (any mix):
  06151230 S 15 NOAA 14              id = start MMDDhhmm, N or S, minutes, satellite
  06151230X1 N 37 901 NOAA 14        longer id, direction, ignored field, seconds, satellite
  200006151230 S 15 NOAA 14          a year, then the first layout

Orbits (the settings below are kept in the settings store under \Software\Quenmoor\Orbelin):
  --station LAT LON [HEIGHT_M]
                   the station: latitude -90..90 (north positive), longitude -180..180
                   (east positive) in degrees, height -500..9000 m above the WGS-84
                   ellipsoid (default 0). Negative numbers are values: --station 40.7 -74.0
  --min-elevation DEG
                   the elevation 0..90 above which a pass counts (default 0); with --station
                   or alone to change it
  --tle FILE...    the element files: TLEs of any number of satellites and epochs (a history
                   file), two- or three-line form, mixed. Relative names are taken from the
                   results folder. A malformed line is reported with its file and line number;
                   while any is left, the files are not stored and nothing is predicted
  --predict        writes the passes of the weather satellites in the element files (names
                   beginning NOAA, METEOR, RESURS, OKEAN, SICH) into PassList.txt in the results
                   folder, one dated line each, e.g. "200303010832 S 10 NOAA 14": the year and
                   the start MMDDhhmm in UTC, N or S as the satellite travels at its highest
                   point, the whole minutes above the minimum elevation (rounded up) and the
                   name. The lines already there all stay; the file is sorted and replaced
                   whole (written under a temporary name and renamed). Each pass is also
                   printed with its highest elevation and the age of the element set used
                   (the set whose epoch is nearest to the pass)
  --from DATE      the first day to predict, YYYY-MM-DD in UTC (default today)
  --days N         how many days, 1 to 366 (default 1), ending by 9999-12-31
  --stale-elements predict even where the nearest element set is more than 30 days from a
                   day asked for (the passes may be minutes off, and they stay in the list);
                   without it such a prediction is refused, saying how far the set is.
                   More than 365 days is refused all the same
  --satellite NAME only this satellite (its name as in the element file, or its catalogue
                   number); may be repeated
  --passes-at TIME prints the passes of any satellite of the element files in progress at
                   TIME (UTC), one line each: the dated pass line, then tab-separated
                   rise=, set=, max_elevation=, element_epoch= and element_age_days=
  For --passes-at, an element set more than 30 days from the time is a warning. An element
  set too far for --predict (above), a satellite whose orbit decays in the time asked for or
  that the orbit model cannot place, an element file with faults, a station out of range or a
  results folder that cannot be written are errors: a message, exit status 1 (2 for a bad
  command line), and PassList.txt as it was.

Options:
  --register       write this program's path as "Orbelin" under \Software\Quenmoor\App Paths
                   and the results folder as "ResultsPath" under \Software\Quenmoor\Orbelin
                   in the settings store ($QUENMOOR_REGISTRY, else
                   ~/.config/Quenmoor/registry.reg); needs --results
  --results DIR    the results folder to register (made if missing)
  --time-limit SECS
                   end a run still going after this long with a message and exit
                   status 1 (120; 0 sets no limit): Pellmark waits for the overlay and
                   never stops the tracker itself
  -h, --help       this text
  -V, --version    the version

)";

int Register(const std::filesystem::path& results) {
  try {
    settings::RegistryStore store(settings::RegistryStore::DefaultPath());
    const std::filesystem::path exe = platform::ExePath();
    const std::string folder = RegisterTracker(store, exe, results);
    std::cout << "orbelin: registered " << exe.string() << " with results folder " << folder << " in "
              << store.Path().string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "orbelin: " << e.what() << "\n";
    return kExitFailure;
  }
}

int WriteOverlay(const std::string& pass_id) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) folder = ".";
  const std::string list_path = (folder / kPassListName).string();
  const std::optional<std::vector<std::string>> lines = passlist::ReadPassListFile(list_path);
  if (!lines) {
    std::cerr << "orbelin: cannot read the pass list " << list_path << "\n";
    return kExitFailure;
  }
  const TPassLookup found = FindPass(*lines, pass_id);
  if (!found.Pass) {
    std::cerr << "orbelin: no pass " << pass_id << " in " << list_path;
    if (found.UnreadableLines > 0)
      std::cerr << " (" << found.UnreadableLines << " line(s) with a duration that is not a whole number)";
    std::cerr << "\n";
    return kExitFailure;
  }
  const passlist::TPassDetails& pass = *found.Pass;
  try {
    // The map when the orbit and the coastlines are at hand; the overlay is written either way.
    TMapDescription map;
    std::optional<TPassGeometry> geometry;
    std::optional<maps::TMapData> data;
    try {
      const settings::RegistryStore store(settings::RegistryStore::DefaultPath());
      const double now =
          std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
      const int year = PassYear(*lines, pass.TimeKey, orbit::TUtcTime::FromUnixSeconds(now));
      geometry = FindPassGeometry(pass, year, store, map.NoMapReason);
      if (geometry) data = maps::LoadMapData(maps::kDefaultDataFolder, std::nullopt);
    } catch (const std::exception& e) {
      map.NoMapReason = e.what();
      geometry.reset();
    }
    if (geometry && data) map.Geometry = &*geometry;
    const std::vector<std::string> names = WritePassFiles(folder, pass, map, data ? &*data : nullptr);
    std::cout << "orbelin: wrote " << names[0] << ", " << names[1] << " and " << names[2] << " for "
              << pass.Satellite << ", " << (pass.Northbound ? "northbound" : "southbound") << ", "
              << pass.Minutes << " min";
    if (map.Geometry != nullptr)
      std::cout << ", with the map from " << orbit::TUtcTime::FromUnixSeconds(map.Geometry->Start).Text()
                << " UTC" << (map.Geometry->StartPredicted ? " (predicted)" : " (the time key's minute)")
                << "\n";
    else
      std::cout << ", without a map: " << map.NoMapReason << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "orbelin: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::optional<std::string> results;
  bool do_register = false;
  double time_limit = kDefaultTimeLimit;
  TOrbitRequest orbit_request;
  core::TCommandLine line("orbelin");
  line.Flag({"--register"}, do_register)
      .Option({"--results"}, results, "a folder")
      .Option({"--time-limit"},
              [&time_limit](const std::string& v) {
                const std::optional<double> seconds = core::NumberIn(v, 0, 86400);
                if (!seconds)
                  throw core::TUsageError("--time-limit wants a number of seconds from 0 to 86400");
                time_limit = *seconds;
              })
      .Plain(positional);
  AddOrbitOptions(line, orbit_request);
  try {
    switch (line.Parse(argc, argv)) {
      case core::TCommandLine::TAnswer::Help:
        std::cout << kUsage << pellmark::exitstatus::kHelpText;
        return 0;
      case core::TCommandLine::TAnswer::Version:
        std::cout << "orbelin " << ORBELIN_VERSION << "\n";
        return 0;
      case core::TCommandLine::TAnswer::Run:
        break;
    }
    if (orbit_request.Any()) {
      if (do_register || results) throw core::TUsageError("--register and --results go alone");
      if (!positional.empty()) throw core::TUsageError("unknown argument '" + positional[0] + "'");
      CheckOrbitRequest(orbit_request);
    } else if (do_register) {
      if (!positional.empty()) throw core::TUsageError("--register takes no pass id");
      if (!results) throw core::TUsageError("--register needs --results DIR");
    } else {
      if (results) throw core::TUsageError("--results goes with --register");
      if (positional.size() != 1)
        throw core::TUsageError(positional.empty() ? "no pass id given" : "one pass id only");
    }
  } catch (const core::TUsageError& e) {
    return line.Refuse(e, std::cerr);
  }
  if (orbit_request.Any()) {
    settings::RegistryStore store(settings::RegistryStore::DefaultPath());
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return RunOrbitRequest(orbit_request,
                           {store, std::cout, std::cerr, orbit::TUtcTime::FromUnixSeconds(now)});
  }
  if (do_register) return Register(*results);
  platform::ArmWatchdog(std::chrono::duration<double>(time_limit),
                        "orbelin: the overlay ran past its time limit (--time-limit) and was stopped",
                        kExitFailure);
  const int status = WriteOverlay(positional[0]);
  platform::DisarmWatchdog();
  return status;
}
