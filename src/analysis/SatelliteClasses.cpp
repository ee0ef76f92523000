#include "analysis/SatelliteClasses.hpp"

namespace pellmark::analysis {

std::string_view SatelliteClassName(TSatelliteClass code) {
  const auto index = static_cast<size_t>(code);
  return index < SatelliteClassNames.size() ? SatelliteClassNames[index] : SatelliteClassNames[scUnknown];
}

}  // namespace pellmark::analysis
