#pragma once
// One pass of the pass list, attached to its entry in the pass list (key = TimeKey) and owned
// by it. TimeKey is MMDDhhmm in UTC; Satellite is upper case; SatClass is the last class
// whose upper-case name begins Satellite (so OKEAN-O 1 is scOkeanO), scUnknown when none.
#include <cstdint>
#include <string>

#include "core/StringList.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::passlist {

struct TPassDetails : core::StringList::Record {
  std::string PassId;
  std::string TimeKey;
  bool Northbound = false;
  int32_t Minutes = 0;
  std::string Satellite;
  recording::TSatelliteClass SatClass = recording::scUnknown;
};

}  // namespace pellmark::passlist
