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
#include "orbelin/Options.hpp"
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
  TOrbelinOptions options;
  core::TCommandLine line = OrbelinCommandLine(options);
  const std::vector<std::string>& positional = options.Positional;
  const std::optional<std::string>& results = options.Results;
  const bool& do_register = options.Register;
  const double& time_limit = options.TimeLimit;
  const TOrbitRequest& orbit_request = options.Orbit;
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr,
          [&](std::ostream& out) { out << kOrbelinUsage << pellmark::exitstatus::kHelpText; },
          std::string("orbelin ") + ORBELIN_VERSION, [&] { CheckOrbelinOptions(options); }))
    return *status;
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
