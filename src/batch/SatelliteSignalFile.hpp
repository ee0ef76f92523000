#pragma once
// One candidate recording, attached to its entry in the candidate list and owned by it.
// Size is 64-bit: the scanner reports recordings of 2 GiB and more with their true size.
#include <cstdint>
#include <string>

#include "analysis/SatelliteClasses.hpp"
#include "core/StringList.hpp"

namespace pellmark::batch {

struct TSatelliteSignalFile : core::StringList::Record {
  int64_t Size = 0;
  std::string Path;
  // Set by the run once the analyser has named the class; scUnknown until then.
  analysis::TSatelliteClass SatClass = analysis::scUnknown;
  std::string SatClassName;
  // The recording's year, when the pass list is dated (it is then matched against that year's
  // passes); 0 otherwise.
  int Year = 0;
};

}  // namespace pellmark::batch
