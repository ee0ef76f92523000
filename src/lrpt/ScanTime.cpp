#include "lrpt/ScanTime.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellmark::lrpt {

namespace {

constexpr double kDay = 86400.0;
// Stamps further than this from the others' line belong to no clock the pass kept.
constexpr double kWildSeconds = 2.0;
// A measured rate further than this from the instrument's is not the instrument's.
constexpr double kRateTolerance = 0.03;

struct TStamp {
  double Line, Seconds;  // seconds of the onboard day, continued past midnight
};

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

std::optional<TScanTiming> ScanTiming(const TChannelAssembler& channels, double recording_start) {
  std::vector<TStamp> stamps;
  for (size_t line = 0; line < channels.Lines(); ++line) {
    const std::optional<uint32_t> ms = channels.LineTime(line);
    if (!ms || *ms >= kDay * 1000) continue;
    double seconds = *ms / 1000.0;
    // A pass that runs over the onboard midnight starts the day again.
    if (!stamps.empty() && seconds < stamps.back().Seconds - kDay / 2) seconds += kDay;
    stamps.push_back({static_cast<double>(line), seconds});
  }
  if (stamps.empty()) return std::nullopt;

  const double nominal_line = kRowsPerLine * kSecondsPerRow;
  std::vector<double> offsets;
  offsets.reserve(stamps.size());
  for (const TStamp& s : stamps) offsets.push_back(s.Seconds - s.Line * nominal_line);
  const double offset = Median(offsets);
  std::vector<TStamp> kept;
  for (const TStamp& s : stamps) {
    if (std::fabs(s.Seconds - s.Line * nominal_line - offset) <= kWildSeconds) kept.push_back(s);
  }

  TScanTiming timing;
  timing.StampedLines = kept.size();
  double first = offset, per_line = nominal_line;
  if (kept.size() >= 2 && kept.back().Line > kept.front().Line) {
    double ml = 0, ms = 0;
    for (const TStamp& s : kept) {
      ml += s.Line;
      ms += s.Seconds;
    }
    ml /= static_cast<double>(kept.size());
    ms /= static_cast<double>(kept.size());
    double sll = 0, sls = 0;
    for (const TStamp& s : kept) {
      sll += (s.Line - ml) * (s.Line - ml);
      sls += (s.Line - ml) * (s.Seconds - ms);
    }
    const double slope = sls / sll;
    if (std::fabs(slope / nominal_line - 1) <= kRateTolerance) {
      per_line = slope;
      first = ms - slope * ml;
    }
  }
  timing.SecondsPerRow = per_line / kRowsPerLine;

  // The onboard time of row 0 as UTC seconds of a day, then the day nearest the recording.
  const double utc_of_day = first - kOnboardClockAheadOfUtc;
  const double day = std::floor((recording_start - utc_of_day) / kDay + 0.5);
  timing.Start = day * kDay + utc_of_day;
  return timing;
}

uint32_t StampMilliseconds(double unix_seconds) {
  double of_day = std::fmod(unix_seconds + kOnboardClockAheadOfUtc, kDay);
  if (of_day < 0) of_day += kDay;
  return static_cast<uint32_t>(std::min(std::floor(of_day * 1000.0), kDay * 1000 - 1));
}

}  // namespace pellmark::lrpt
