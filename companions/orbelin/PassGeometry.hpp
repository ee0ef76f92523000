#pragma once
// The geometry of a pass for its map overlay: which element set, and when, to the second, the
// pass begins. The pass list gives the start only to the minute (truncated), so the pass is
// predicted again for the tracker's station from the element set nearest to it: the pass of
// that satellite rising within that minute (or the nearest rising within 10 minutes of it)
// gives the second. Without a station the minute itself is the start.
//
// The year: the dated line of the pass list ("YYYY" before the time key) when there is one,
// else the latest year in which the time key does not lie more than a day after `now`.
#include <optional>
#include <string>
#include <vector>

#include "maps/ScanGeometry.hpp"
#include "orbit/ElementSet.hpp"
#include "orbit/UtcTime.hpp"
#include "passlist/PassDetails.hpp"
#include "settings/OrbelinInfo.hpp"

namespace pellmark::orbelin {

struct TPassGeometry {
  orbit::TElementSet Elements;
  double Start = 0;             // Unix seconds of the first line of the overlay
  bool StartPredicted = false;  // false: the time key's minute
  std::optional<settings::TTrackerStation> Station;
  maps::TPositionAt Position;
};

// The year of the pass's time key, by the rule above.
int PassYear(const std::vector<std::string>& pass_list_lines, const std::string& time_key,
             orbit::TUtcTime now);

// Nothing, with the reason, when there are no element files, no set for the satellite, or
// the time key is not a time.
std::optional<TPassGeometry> FindPassGeometry(const passlist::TPassDetails& pass, int year,
                                              const settings::RegistryStore& store, std::string& reason);

}  // namespace pellmark::orbelin
