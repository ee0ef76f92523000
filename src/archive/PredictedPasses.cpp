#include "archive/PredictedPasses.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "passlist/PassList.hpp"
#include "recording/RecordingIdentity.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::archive {

namespace {

// A pass from elements further than this from it is too uncertain to name a recording's
// satellite: minutes off, or from before the satellite's launch or after its decay.
bool Trusted(const orbit::TPass& pass) { return std::fabs(pass.ElementAgeDays) <= orbit::kMaxElementAgeDays; }

}  // namespace

TPredictedPasses::TPredictedPasses(orbit::TElementHistory history, const orbit::TStation& station)
    : history_(std::move(history)), station_(station) {
  for (const orbit::TSatelliteHistory& satellite : history_.Satellites()) {
    if (recording::IsWeatherSatellite(satellite.Name)) weather_.push_back(&satellite);
  }
}

std::optional<passlist::TPassDetails> TPredictedPasses::PassAt(orbit::TUtcTime time,
                                                               std::string_view class_name) const {
  const recording::TPassFilter suits(class_name);
  std::optional<orbit::TPass> best;
  for (const orbit::TSatelliteHistory* satellite : weather_) {
    if (!suits.Takes(satellite->Name)) continue;
    // The name gives the minute only: a pass rising within it counts.
    for (const orbit::TUtcTime at : {time, time.PlusSeconds(59)}) {
      const orbit::TSatellitePrediction found = orbit::PassInProgress(*satellite, station_, at);
      if (!found.Error.empty()) {
        // Once per message: every recording of a decayed satellite's class would repeat it.
        std::lock_guard lock(problems_lock_);
        if (std::find(problems_.begin(), problems_.end(), found.Error) == problems_.end())
          problems_.push_back(found.Error);
      }
      if (!found.Passes.empty() && Trusted(found.Passes[0]) &&
          (!best || found.Passes[0].MaxElevationDeg > best->MaxElevationDeg))
        best = found.Passes[0];
      if (!found.Passes.empty()) break;
    }
  }
  if (!best) return std::nullopt;
  return passlist::ParsePassLine(orbit::DatedPassListLine(*best));
}

std::vector<std::string> TPredictedPasses::YearLines(int year) const {
  const orbit::TUtcTime from = orbit::TUtcTime::FromCalendar(year, 1, 1);
  const orbit::TUtcTime to = orbit::TUtcTime::FromCalendar(year + 1, 1, 1);
  // One satellite per thread: a year of a dozen satellites is some seconds of work.
  std::vector<std::vector<std::string>> lines(weather_.size());
  std::vector<std::string> errors(weather_.size());
  std::vector<std::thread> workers;
  const size_t threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (size_t i = t; i < weather_.size(); i += threads) {
        // Only the stretch the satellite's element sets cover is worth the work.
        const orbit::TSatelliteHistory& satellite = *weather_[i];
        const orbit::TUtcTime first =
            std::max(from, satellite.Sets.front().Epoch.PlusDays(-orbit::kMaxElementAgeDays));
        const orbit::TUtcTime last =
            std::min(to, satellite.Sets.back().Epoch.PlusDays(orbit::kMaxElementAgeDays));
        if (!(first < last)) continue;
        const orbit::TSatellitePrediction prediction = orbit::PredictPasses(satellite, station_, first, last);
        for (const orbit::TPass& pass : prediction.Passes)
          if (Trusted(pass)) lines[i].push_back(orbit::DatedPassListLine(pass));
        errors[i] = prediction.Error;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::vector<std::string> all;
  for (size_t i = 0; i < weather_.size(); ++i) {
    all.insert(all.end(), lines[i].begin(), lines[i].end());
    if (!errors[i].empty()) {
      std::lock_guard lock(problems_lock_);
      problems_.push_back(errors[i]);
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<std::string> TPredictedPasses::Problems() const {
  std::lock_guard lock(problems_lock_);
  std::vector<std::string> unique = problems_;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  return unique;
}

void TPredictedPassSource::Prepare(int year) {
  if (years_.count(year) != 0) return;
  core::StringList lines;
  for (std::string& line : predicted_.YearLines(year)) lines.Add(std::move(line));
  TPassSet& set = years_[year];
  // Lines made here always carry a whole number of minutes.
  passlist::ParsePassLines(lines, set.Passes, set.FirstPassDay, set.LastPassDay);
}

const TPassSet& TPredictedPassSource::PassesFor(int year) const {
  const auto found = years_.find(year);
  if (found == years_.end()) throw std::logic_error("passes of a year that was not prepared");
  return found->second;
}

orbit::TUtcTime RecordingMoment(const std::string& path, int year, int32_t offset_minutes,
                                const platform::LocalDateTime& now) {
  const recording::TRecordingZone zone{offset_minutes != 0, offset_minutes};
  return orbit::TUtcTime::FromUnixSeconds(
      static_cast<double>(recording::RunIdentity(path, year, zone, now).StartUtc));
}

}  // namespace pellmark::archive
