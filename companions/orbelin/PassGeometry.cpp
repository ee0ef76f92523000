#include "orbelin/PassGeometry.hpp"

#include <cmath>

#include "maps/OrbitPosition.hpp"
#include "orbelin/Overlay.hpp"
#include "orbit/ElementHistory.hpp"
#include "orbit/PassPrediction.hpp"

namespace pellmark::orbelin {

namespace {

constexpr double kDay = 86400;
constexpr double kNearestRiseSeconds = 600;

double KeyTime(const TPassTime& t, int year) {
  return orbit::TUtcTime::FromCalendar(year, t.Month, t.Day, t.Hour, t.Minute).UnixSeconds();
}

}  // namespace

int PassYear(const std::vector<std::string>& lines, const std::string& time_key, orbit::TUtcTime now) {
  for (const std::string& line : lines) {
    if (line.size() > 12 && line.compare(4, time_key.size(), time_key) == 0 && line[12] == ' ') {
      bool digits = true;
      for (int i = 0; i < 4; ++i)
        digits &= line[static_cast<size_t>(i)] >= '0' && line[static_cast<size_t>(i)] <= '9';
      if (digits) return std::stoi(line.substr(0, 4));
    }
  }
  const int this_year = now.Calendar().Year;
  const std::optional<TPassTime> key = ParseTimeKey(time_key);
  if (key && KeyTime(*key, this_year) > now.UnixSeconds() + kDay) return this_year - 1;
  return this_year;
}

std::optional<TPassGeometry> FindPassGeometry(const passlist::TPassDetails& pass, int year,
                                              const settings::RegistryStore& store, std::string& reason) {
  const std::optional<TPassTime> key = ParseTimeKey(pass.TimeKey);
  if (!key) {
    reason = "the time key is not a time";
    return std::nullopt;
  }
  const settings::RegistryDocument document = store.Read();
  const std::vector<std::string> files = settings::ResolveTrackerElementFiles(
      settings::GetTrackerElementFiles(document), settings::GetTrackerResultsPath(store));
  if (files.empty()) {
    reason = "no element files are set (orbelin --tle FILE...)";
    return std::nullopt;
  }
  orbit::TElementHistory history;
  for (const std::string& file : files) history.ReadFile(file);
  const orbit::TSatelliteHistory* satellite = history.Find(pass.Satellite);
  if (satellite == nullptr) {
    reason = "no element set for " + pass.Satellite + " in the element files";
    return std::nullopt;
  }
  const double minute = KeyTime(*key, year);
  TPassGeometry g;
  g.Elements = satellite->Nearest(orbit::TUtcTime::FromUnixSeconds(minute));
  g.Start = minute;
  g.Station = settings::GetTrackerStation(document);
  if (g.Station) {
    const orbit::TStation station{g.Station->LatitudeDeg, g.Station->LongitudeDeg, g.Station->HeightM,
                                  g.Station->MinElevationDeg};
    if (orbit::StationProblem(station).empty()) {
      const orbit::TSatellitePrediction predicted = orbit::PredictPasses(
          *satellite, station, orbit::TUtcTime::FromUnixSeconds(minute - kNearestRiseSeconds),
          orbit::TUtcTime::FromUnixSeconds(minute + kNearestRiseSeconds));
      double best = kNearestRiseSeconds;
      for (const orbit::TPass& p : predicted.Passes) {
        const double rise = p.Rise.UnixSeconds();
        const double distance = rise >= minute && rise < minute + 60 ? 0 : std::fabs(rise - (minute + 30));
        if (distance <= best) {
          best = distance;
          g.Start = std::round(rise);
          g.StartPredicted = true;
        }
      }
    }
  }
  try {
    g.Position = maps::OrbitPosition(g.Elements);
    g.Position(g.Start);
  } catch (const std::exception& e) {
    reason = e.what();
    return std::nullopt;
  }
  return g;
}

}  // namespace pellmark::orbelin
