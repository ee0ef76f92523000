#include "analysis/SatelliteClasses.hpp"

namespace pellmark::analysis {

std::string_view SatelliteClassName(TSatelliteClass code) { return recording::ClassFacts(code).Name; }

}  // namespace pellmark::analysis
