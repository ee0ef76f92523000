#pragma once
// Passes predicted from the tracker's element sets and station, for archives without a pass
// list or with gaps in theirs.
//
// TPredictedPasses answers two questions, both safe to ask from several threads at once:
//   PassAt: the pass of a satellite of a recognised class in progress at a moment (rise at or
//     before the recording's minute, set at or after it). A recording that no pass-list line
//     matches is matched to that pass; the run notes that it was predicted.
//   YearLines: every pass of the weather satellites (names that give a class, as a pass list's
//     satellite names do) over a whole year, as dated pass-list lines.
// TPredictedPassSource serves those lines as the passes of each year, so the run vets names
// and matches recordings exactly as if the tracker had written a dated pass list of the year.
//
// Only passes within 30 days of an element set's epoch are predicted: with older elements a
// pass is minutes off, or the satellite was not yet launched or has long decayed, and a wrong
// satellite name is worse than none. A satellite whose orbit fails in the year asked for keeps
// the passes found before it.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/PassSource.hpp"
#include "orbit/PassPrediction.hpp"
#include "passlist/PassDetails.hpp"
#include "platform/Clock.hpp"

namespace pellmark::archive {

class TPredictedPasses {
 public:
  TPredictedPasses(orbit::TElementHistory history, const orbit::TStation& station);

  // The pass in progress at the time of a satellite whose name begins with the class name
  // (a Sich recording also takes Okean satellites, as matching does); of several, the highest.
  // PassId and TimeKey are the start MMDDhhmm.
  std::optional<passlist::TPassDetails> PassAt(orbit::TUtcTime time, std::string_view class_name) const;

  std::vector<std::string> YearLines(int year) const;

  // What went wrong predicting (orbits that failed), once per satellite and year.
  std::vector<std::string> Problems() const;

  // The element sets the passes come from.
  const orbit::TElementHistory& History() const { return history_; }

 private:
  orbit::TElementHistory history_;
  orbit::TStation station_;
  std::vector<const orbit::TSatelliteHistory*> weather_;
  mutable std::mutex problems_lock_;
  mutable std::vector<std::string> problems_;
};

class TPredictedPassSource : public IPassSource {
 public:
  explicit TPredictedPassSource(const TPredictedPasses& predicted) : predicted_(predicted) {}
  void Prepare(int year) override;
  const TPassSet& PassesFor(int year) const override;

 private:
  const TPredictedPasses& predicted_;
  std::map<int, TPassSet> years_;
};

// The recording's time as a UTC moment: the MMDDhhmm of its name (fields a name lacks from
// now) in the given year, shifted by offset_minutes.
orbit::TUtcTime RecordingMoment(const std::string& path, int year, int32_t offset_minutes,
                                const platform::LocalDateTime& now);

}  // namespace pellmark::archive
