#include "orbit/PassPrediction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace pellmark::orbit {

namespace {

// Sampling: never more than this apart near or above the horizon...
constexpr double kFineStepSeconds = 20.0;
// ...and, further below, this many seconds per degree under the minimum elevation (the
// elevation of a low satellite changes by less than 10 degrees a minute below the horizon).
constexpr double kSecondsPerDegreeBelow = 6.0;
constexpr double kMaxStepSeconds = 600.0;
// A local maximum this close under the minimum elevation (or closer than the elevation can
// change between its neighbours) is refined: the real peak may lie between the samples.
constexpr double kGrazeMarginDeg = 3.0;
constexpr double kEdgePrecisionSeconds = 0.02;
constexpr double kPeakPrecisionSeconds = 0.5;
// Slower satellites are "always up or never": no passes.
constexpr double kMinRevolutionsPerDay = 2.0;
// How far PassInProgress looks back and ahead for the edges of a pass.
constexpr double kLongestPassSeconds = 86400.0;

struct TDecayed {
  std::string Message;
};

std::string Day(TUtcTime t) { return t.DateText(); }

// Elevation and the rest at a time, with the element set nearest to it; propagators are made
// when first needed.
class TTracker {
 public:
  TTracker(const TSatelliteHistory& satellite, const TStation& station)
      : satellite_(satellite), station_(station), frame_(station), models_(satellite.Sets.size()) {}

  struct TSample {
    TLookAngles Look;
    bool Northbound = false;
    size_t SetIndex = 0;
  };

  TSample At(TUtcTime t) {
    const size_t index = satellite_.NearestIndex(t);
    if (!models_[index]) models_[index] = std::make_unique<TSgp4>(satellite_.Sets[index]);
    const TSgp4Result result = models_[index]->PropagateTo(t);
    if (!result.Ok())
      throw TDecayed{satellite_.Name + ": " + Sgp4StatusText(result.Status) + " by " + t.Text() +
                     " UTC (element set of " + satellite_.Sets[index].Epoch.Text() + ")"};
    const TVector3& r = result.State.Position;
    if (!std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.Z))
      throw TDecayed{satellite_.Name + ": the orbit model gives no position by " + t.Text() +
                     " UTC (element set of " + satellite_.Sets[index].Epoch.Text() + ")"};
    TSample sample;
    sample.Look = frame_.Look(TemeToEarthFixed(result.State.Position, result.State.Velocity, t));
    sample.Northbound = result.State.Velocity.Z > 0;
    sample.SetIndex = index;
    return sample;
  }
  double Elevation(TUtcTime t) { return At(t).Look.ElevationDeg; }
  double Minimum() const { return station_.MinElevationDeg; }

  // The moment between below (under the minimum) and above (at or over it).
  TUtcTime Edge(TUtcTime below, TUtcTime above) {
    while (std::fabs(above.SecondsSince(below)) > kEdgePrecisionSeconds) {
      const TUtcTime middle = below.PlusSeconds(above.SecondsSince(below) / 2);
      (Elevation(middle) >= Minimum() ? above : below) = middle;
    }
    return above;
  }

  // Golden-section search for the highest elevation in [a, b].
  TUtcTime Peak(TUtcTime a, TUtcTime b) {
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    TUtcTime c = b.PlusSeconds(-ratio * b.SecondsSince(a)), d = a.PlusSeconds(ratio * b.SecondsSince(a));
    double ec = Elevation(c), ed = Elevation(d);
    while (b.SecondsSince(a) > kPeakPrecisionSeconds) {
      if (ec > ed) {
        b = d, d = c, ed = ec;
        c = b.PlusSeconds(-ratio * b.SecondsSince(a));
        ec = Elevation(c);
      } else {
        a = c, c = d, ec = ed;
        d = a.PlusSeconds(ratio * b.SecondsSince(a));
        ed = Elevation(d);
      }
    }
    return a.PlusSeconds(b.SecondsSince(a) / 2);
  }

  double StepAfter(double elevation) const {
    const double below = Minimum() - elevation;
    return std::clamp(below * kSecondsPerDegreeBelow, kFineStepSeconds, kMaxStepSeconds);
  }

  TPass MakePass(TUtcTime rise, TUtcTime set) {
    TPass pass;
    pass.Satellite = satellite_.Name;
    pass.CatalogNumber = satellite_.CatalogNumber;
    pass.Rise = rise;
    pass.Set = set;
    pass.Culmination = Peak(rise, set);
    const TSample top = At(pass.Culmination);
    pass.MaxElevationDeg = top.Look.ElevationDeg;
    pass.Northbound = top.Northbound;
    pass.RiseAzimuthDeg = At(rise).Look.AzimuthDeg;
    pass.SetAzimuthDeg = At(set).Look.AzimuthDeg;
    pass.Minutes = static_cast<int>(std::ceil(set.SecondsSince(rise) / 60.0 - 1e-9));
    pass.ElementEpoch = satellite_.Sets[top.SetIndex].Epoch;
    pass.ElementAgeDays = pass.Culmination.SecondsSince(pass.ElementEpoch) / 86400.0;
    return pass;
  }

  const TSatelliteHistory& Satellite() const { return satellite_; }

 private:
  const TSatelliteHistory& satellite_;
  TStation station_;
  TStationFrame frame_;
  std::vector<std::unique_ptr<TSgp4>> models_;
};

bool TooSlow(const TSatelliteHistory& satellite, TUtcTime at) {
  return satellite.Nearest(at).MeanMotion < kMinRevolutionsPerDay;
}

std::string SlowWarning(const TSatelliteHistory& satellite) {
  return satellite.Name +
         ": fewer than 2 revolutions a day (a geostationary or high orbit): no passes predicted";
}

void Search(TTracker& tracker, TUtcTime from, TUtcTime to, std::vector<TPass>& passes) {
  const double minimum = tracker.Minimum();
  TUtcTime t = from;
  double e = tracker.Elevation(t);
  // A pass already in progress at `from` belongs to the time before: let it set first.
  while (e >= minimum && t < to) {
    const TUtcTime next = t.PlusSeconds(kFineStepSeconds);
    const double en = tracker.Elevation(next);
    if (en < minimum) {
      t = tracker.Edge(next, t);
      t = t.PlusSeconds(kEdgePrecisionSeconds);
      e = tracker.Elevation(t);
      break;
    }
    t = next, e = en;
    if (t.SecondsSince(from) > kLongestPassSeconds) return;  // never sets
  }
  // Samples: previous (p), current (t). Rises are found where the sign changes; grazing peaks
  // where the elevation turns down just under the minimum.
  TUtcTime p = t;
  double ep = e;
  // At `from` the elevation may already be climbing to a peak inside the first step: look there
  // too. After a pass that was in progress it is falling.
  bool rising = t == from;
  TUtcTime before_p = p;
  // A bracket [before_p, n] may hold a rise before `to` as long as it starts before it, though
  // its middle sample p already lies past it.
  while (before_p < to) {
    const TUtcTime n = p.PlusSeconds(tracker.StepAfter(ep));
    const double en = tracker.Elevation(n);
    if (ep < minimum && en >= minimum) {
      const TUtcTime rise = tracker.Edge(p, n);
      if (rise >= to) break;
      // Follow the pass to its set.
      TUtcTime q = n;
      for (;;) {
        const TUtcTime m = q.PlusSeconds(kFineStepSeconds);
        const double em = tracker.Elevation(m);
        if (em < minimum) {
          const TUtcTime set = tracker.Edge(m, q);
          passes.push_back(tracker.MakePass(rise, set));
          p = m, ep = em;
          break;
        }
        q = m;
        if (q.SecondsSince(rise) > kLongestPassSeconds) return;
      }
      before_p = p, rising = false;
      continue;
    }
    // A peak under the minimum between before_p and n?
    // The peak may lie above the highest sample by as much as the elevation can change over the
    // bracket; near the zenith of a high pass that is far more than below the horizon.
    const double margin = std::max(kGrazeMarginDeg, n.SecondsSince(before_p) / kSecondsPerDegreeBelow);
    if (rising && en < ep && ep >= minimum - margin) {
      const TUtcTime peak = tracker.Peak(before_p, n);
      if (tracker.Elevation(peak) >= minimum) {
        const TUtcTime rise = tracker.Edge(before_p, peak);
        const TUtcTime set = tracker.Edge(n, peak);
        if (rise >= from && rise < to) passes.push_back(tracker.MakePass(rise, set));
      }
    }
    rising = en > ep;
    before_p = p;
    p = n, ep = en;
  }
}

// The prediction of one satellite begun: its name and the warning its element sets earn over
// [from, to]; false when it circles too slowly to be tracked here, which the warning says.
bool BeginPrediction(TSatellitePrediction& prediction, const TSatelliteHistory& satellite, TUtcTime from,
                     TUtcTime to) {
  prediction.Satellite = satellite.Name;
  if (TooSlow(satellite, from)) {
    prediction.Warning = SlowWarning(satellite);
    return false;
  }
  prediction.Warning = ElementAgeWarning(satellite, from, to);
  return true;
}

// Where the pass in progress at `at` crosses the minimum elevation, stepping back from it
// (step < 0) or on; nothing when no crossing lies within the longest pass.
std::optional<TUtcTime> EdgeOfPassAt(TTracker& tracker, TUtcTime at, double step) {
  TUtcTime inside = at, outside = at;
  do {
    inside = outside;
    outside = inside.PlusSeconds(step);
    if (std::fabs(outside.SecondsSince(at)) > kLongestPassSeconds) return std::nullopt;
  } while (tracker.Elevation(outside) >= tracker.Minimum());
  return tracker.Edge(outside, inside);
}

}  // namespace

std::string DatedPassListLine(const TPass& pass) {
  const TCalendarTime start = pass.Rise.Calendar();
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d %s %d ", start.Year, start.Month, start.Day,
                start.Hour, start.Minute, pass.Northbound ? "N" : "S", pass.Minutes);
  return text + pass.Satellite;
}

TElementAge WorstElementAge(const TSatelliteHistory& satellite, TUtcTime from, TUtcTime to) {
  // The distance to the nearest epoch is greatest at an end of the window or half-way between
  // two neighbouring epochs inside it.
  std::vector<TUtcTime> candidates = {from, to};
  for (size_t i = 1; i < satellite.Sets.size(); ++i) {
    const TUtcTime a = satellite.Sets[i - 1].Epoch, b = satellite.Sets[i].Epoch;
    const TUtcTime middle = a.PlusSeconds(b.SecondsSince(a) / 2);
    if (from < middle && middle < to) candidates.push_back(middle);
  }
  TElementAge worst{0, from, satellite.Nearest(from).Epoch};
  for (const TUtcTime t : candidates) {
    const TElementSet& set = satellite.Nearest(t);
    const double age = std::fabs(t.SecondsSince(set.Epoch)) / 86400.0;
    if (age > worst.Days) worst = {age, t, set.Epoch};
  }
  return worst;
}

std::string ElementAgeWarning(const TSatelliteHistory& satellite, TUtcTime from, TUtcTime to) {
  const TElementAge worst = WorstElementAge(satellite, from, to);
  if (worst.Days <= kMaxElementAgeDays) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", worst.Days);
  return satellite.Name + ": the nearest element set (epoch " + worst.Epoch.Text() + " UTC) is " + text +
         " days from " + Day(worst.At) + ", more than 30: its passes may be minutes off";
}

TSatellitePrediction PredictPasses(const TSatelliteHistory& satellite, const TStation& station, TUtcTime from,
                                   TUtcTime to) {
  TSatellitePrediction prediction;
  if (!BeginPrediction(prediction, satellite, from, to)) return prediction;
  TTracker tracker(satellite, station);
  try {
    Search(tracker, from, to, prediction.Passes);
  } catch (const TDecayed& decayed) {
    prediction.Error = decayed.Message;
  }
  return prediction;
}

TSatellitePrediction PassInProgress(const TSatelliteHistory& satellite, const TStation& station,
                                    TUtcTime at) {
  TSatellitePrediction prediction;
  if (!BeginPrediction(prediction, satellite, at, at)) return prediction;
  TTracker tracker(satellite, station);
  try {
    if (tracker.Elevation(at) < station.MinElevationDeg) return prediction;
    const std::optional<TUtcTime> rise = EdgeOfPassAt(tracker, at, -kFineStepSeconds);
    if (!rise) return prediction;
    const std::optional<TUtcTime> set = EdgeOfPassAt(tracker, at, kFineStepSeconds);
    if (!set) return prediction;
    prediction.Passes.push_back(tracker.MakePass(*rise, *set));
  } catch (const TDecayed& decayed) {
    prediction.Error = decayed.Message;
  }
  return prediction;
}

}  // namespace pellmark::orbit
