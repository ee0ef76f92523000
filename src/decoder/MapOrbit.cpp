#include "decoder/MapOrbit.hpp"

#include <cctype>
#include <cmath>
#include <exception>

#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::decoder {

std::string SatelliteName(const std::string& model) {
  if (const recording::TSatelliteFacts* known = recording::FindSatellite(model))
    return std::string(known->Name);
  std::string name;
  for (size_t i = 0; i < model.size(); ++i) {
    const auto c = static_cast<unsigned char>(model[i]);
    if (i > 0 && std::isdigit(c) && std::isalpha(static_cast<unsigned char>(model[i - 1]))) name += ' ';
    name += static_cast<char>(std::toupper(c));
  }
  return orbit::NormalisedSatelliteName(name);
}

bool SetMapPosition(TMapRequest& request, const orbit::TElementHistory& history, const std::string& satellite,
                    double start, std::vector<std::string>& notes) {
  const orbit::TSatelliteHistory* found = history.Find(satellite);
  if (found == nullptr) {
    notes.push_back("no map: no element set for " + satellite + " in the element files");
    return false;
  }
  const orbit::TElementSet& set = found->Nearest(orbit::TUtcTime::FromUnixSeconds(start));
  const double age = std::fabs(start - set.Epoch.UnixSeconds()) / 86400;
  if (age > orbit::kMaxElementAgeDays) {
    notes.push_back("the element set for " + satellite + " is " + std::to_string(static_cast<int>(age)) +
                    " days from the recording: the map may lie off");
  }
  try {
    maps::TPositionAt position = maps::OrbitPosition(set);
    position(start);
    request.Position = std::move(position);
    request.Satellite = satellite;
    request.ElementEpoch = set.Epoch.UnixSeconds();
  } catch (const std::exception& e) {
    notes.push_back(std::string("no map: ") + e.what());
    return false;
  }
  return true;
}

}  // namespace pellmark::decoder
