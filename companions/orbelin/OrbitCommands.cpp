#include "orbelin/OrbitCommands.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>

#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "orbelin/PassListWriter.hpp"
#include "orbelin/PassLookup.hpp"
#include "orbit/PassPrediction.hpp"
#include "recording/Satellites.hpp"
#include "settings/OrbelinInfo.hpp"

namespace pellmark::orbelin {

namespace {

using orbit::TUtcTime;

constexpr int kMaxDays = 366;

std::optional<double> Number(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

class TRun {
 public:
  explicit TRun(const TOrbitContext& context) : c_(context) {}

  int Execute(const TOrbitRequest& line) {
    if (line.Latitude || line.MinElevation) {
      if (const int status = StoreStation(line); status != exitstatus::kOk) return status;
    }
    if (line.ElementFiles) {
      if (const int status = StoreElementFiles(*line.ElementFiles); status != exitstatus::kOk) return status;
    }
    if (line.Predict) return Predict(line);
    if (line.PassesAt) return PassesAt(*line.PassesAt, line.Satellites);
    return exitstatus::kOk;
  }

 private:
  int Error(const std::string& message) {
    c_.Err << "orbelin: " << message << "\n";
    return exitstatus::kError;
  }

  int StoreStation(const TOrbitRequest& line) {
    const settings::RegistryDocument document = c_.Store.Read();
    std::optional<settings::TTrackerStation> station = settings::GetTrackerStation(document);
    if (line.Latitude) {
      station = settings::TTrackerStation{*line.Latitude, *line.Longitude, line.Height.value_or(0),
                                          station ? station->MinElevationDeg : 0.0};
    } else if (!station) {
      return Error("no station is set yet: orbelin --station LAT LON [HEIGHT_M] first");
    }
    if (line.MinElevation) station->MinElevationDeg = *line.MinElevation;
    const std::string problem = orbit::StationProblem(
        {station->LatitudeDeg, station->LongitudeDeg, station->HeightM, station->MinElevationDeg});
    if (!problem.empty()) {
      c_.Err << "orbelin: the station's " << problem << "; nothing stored (see --help)\n";
      return exitstatus::kUsage;
    }
    const settings::WriteResult written =
        c_.Store.Update([&](settings::RegistryDocument& d) { settings::SetTrackerStation(d, *station); });
    if (!written)
      return Error("cannot write the settings store " + c_.Store.Path().string() + ": " + written.Reason());
    c_.Out << "orbelin: station " << Fixed(station->LatitudeDeg, 4) << " N "
           << Fixed(station->LongitudeDeg, 4) << " E, " << Fixed(station->HeightM, 0)
           << " m, minimum elevation " << Fixed(station->MinElevationDeg, 1) << " degrees\n";
    return exitstatus::kOk;
  }

  std::string ResultsPath() { return settings::GetTrackerResultsPath(c_.Store); }

  // Reads the files; every problem is reported. False when there was any.
  bool Load(const std::vector<std::string>& files, orbit::TElementHistory& history) {
    for (const std::string& path : settings::ResolveTrackerElementFiles(files, ResultsPath()))
      history.ReadFile(path);
    for (const orbit::TElementProblem& problem : history.Problems())
      c_.Err << "orbelin: " << problem.Text() << "\n";
    return history.Problems().empty();
  }

  int StoreElementFiles(const std::vector<std::string>& files) {
    orbit::TElementHistory history;
    if (!Load(files, history)) return Error("element files not stored: mend the lines above first");
    if (history.Satellites().empty()) return Error("no element sets in the files named; nothing stored");
    const settings::WriteResult written =
        c_.Store.Update([&](settings::RegistryDocument& d) { settings::SetTrackerElementFiles(d, files); });
    if (!written)
      return Error("cannot write the settings store " + c_.Store.Path().string() + ": " + written.Reason());
    size_t sets = 0;
    for (const orbit::TSatelliteHistory& s : history.Satellites()) sets += s.Sets.size();
    c_.Out << "orbelin: " << files.size() << " element file(s) stored: " << history.Satellites().size()
           << " satellite(s), " << sets << " element set(s)\n";
    return exitstatus::kOk;
  }

  // The station, the files and the satellites a prediction needs; a message when one is missing.
  int Prepare(const std::vector<std::string>& names, bool weather_only, orbit::TStation& station,
              orbit::TElementHistory& history, std::vector<const orbit::TSatelliteHistory*>& satellites) {
    const settings::RegistryDocument document = c_.Store.Read();
    const std::optional<settings::TTrackerStation> stored = settings::GetTrackerStation(document);
    if (!stored) return Error("no station is set: orbelin --station LAT LON [HEIGHT_M] first");
    station = {stored->LatitudeDeg, stored->LongitudeDeg, stored->HeightM, stored->MinElevationDeg};
    const std::string problem = orbit::StationProblem(station);
    if (!problem.empty()) return Error("the stored station's " + problem + ": set it again with --station");
    const std::vector<std::string> files = settings::GetTrackerElementFiles(document);
    if (files.empty()) return Error("no element files are set: orbelin --tle FILE... first");
    if (!Load(files, history)) return Error("element files with faults: nothing predicted");
    for (const std::string& name : names) {
      const orbit::TSatelliteHistory* found = history.Find(name);
      if (found == nullptr) return Error("no element set for \"" + name + "\" in the element files");
      if (std::find(satellites.begin(), satellites.end(), found) == satellites.end())
        satellites.push_back(found);
    }
    if (names.empty())
      for (const orbit::TSatelliteHistory& s : history.Satellites())
        if (!weather_only || (recording::IsWeatherSatellite(s.Name) && s.Sets.back().MeanMotion >= 2.0))
          satellites.push_back(&s);
    if (satellites.empty())
      return Error(
          "no weather satellites in the element files (names beginning NOAA, METEOR, RESURS, OKEAN, "
          "SICH); name one with --satellite");
    return exitstatus::kOk;
  }

  static std::string Age(double days) { return Fixed(days, 1) + " days"; }

  // What a command takes from element sets far from the times it asks for.
  enum class TStaleRule {
    Refused,  // --predict: a prediction lasts in the pass list
    Allowed,  // --predict --stale-elements: the user takes the risk
    Warned,   // --passes-at: a look at a moment, printed and gone
  };

  // Why the satellite's element sets are too far from [from, to] to predict with, or "". Beyond
  // the model's reach every command refuses them.
  static std::string StaleRefusal(const orbit::TSatelliteHistory& satellite, TUtcTime from, TUtcTime to,
                                  TStaleRule rule) {
    const orbit::TElementAge age = orbit::WorstElementAge(satellite, from, to);
    const std::string distance = satellite.Name + ": the nearest element set (epoch " + age.Epoch.Text() +
                                 " UTC) is " + Age(age.Days) + " from " + age.At.DateText();
    if (age.Days > orbit::kMaxStaleElementAgeDays)
      return distance + ", more than the orbit model reaches (" + Fixed(orbit::kMaxStaleElementAgeDays, 0) +
             " days)" + (rule == TStaleRule::Warned ? "" : " even with --stale-elements") +
             ": nothing predicted";
    if (age.Days > orbit::kMaxElementAgeDays && rule == TStaleRule::Refused)
      return distance + ", more than " + Fixed(orbit::kMaxElementAgeDays, 0) +
             ": nothing predicted (give newer element sets with --tle, or --stale-elements to predict with "
             "these, passes perhaps minutes off)";
    return "";
  }

  int Predict(const TOrbitRequest& line) {
    orbit::TStation station;
    orbit::TElementHistory history;
    std::vector<const orbit::TSatelliteHistory*> satellites;
    if (const int status = Prepare(line.Satellites, true, station, history, satellites);
        status != exitstatus::kOk)
      return status;
    const std::string results = ResultsPath();
    if (results.empty())
      return Error("no results folder is registered: orbelin --register --results DIR first");

    const orbit::TCalendarTime today = c_.Now.Calendar();
    const TUtcTime from = line.From.value_or(TUtcTime::FromCalendar(today.Year, today.Month, today.Day));
    const int days = line.Days.value_or(1);
    const TUtcTime to = from.PlusDays(days);
    std::vector<std::string> lines;
    bool failed = false;
    for (const orbit::TSatelliteHistory* satellite : satellites) {
      if (const std::string refused = StaleRefusal(
              *satellite, from, to, line.StaleElements ? TStaleRule::Allowed : TStaleRule::Refused);
          !refused.empty()) {
        c_.Err << "orbelin: error: " << refused << "\n";
        failed = true;
        continue;
      }
      const orbit::TSatellitePrediction prediction = orbit::PredictPasses(*satellite, station, from, to);
      if (!prediction.Warning.empty()) c_.Err << "orbelin: warning: " << prediction.Warning << "\n";
      if (!prediction.Error.empty()) {
        c_.Err << "orbelin: error: " << prediction.Error << "\n";
        failed = true;
        continue;
      }
      for (const orbit::TPass& pass : prediction.Passes) {
        lines.push_back(orbit::DatedPassListLine(pass));
        c_.Out << lines.back() << "  (highest " << Fixed(pass.MaxElevationDeg, 1)
               << " degrees; element set of " << pass.ElementEpoch.MinuteText() << " UTC, age "
               << Age(pass.ElementAgeDays) << ")\n";
      }
    }
    if (failed) return Error("PassList.txt left as it was");
    // Where the controller and the decoder read it, also for a results path without its final
    // separator.
    const std::filesystem::path file = settings::TrackerPassListPath(c_.Store);
    try {
      const TMergeResult merged = MergePassList(file, lines);
      c_.Out << "orbelin: " << lines.size() << " pass(es) of " << satellites.size() << " satellite(s) from "
             << from.DateText() << " for " << days << " day(s); " << merged.Added << " new line(s), "
             << merged.Total << " in " << file.string() << "\n";
    } catch (const std::exception& e) {
      return Error(e.what());
    }
    return exitstatus::kOk;
  }

  int PassesAt(TUtcTime at, const std::vector<std::string>& names) {
    orbit::TStation station;
    orbit::TElementHistory history;
    std::vector<const orbit::TSatelliteHistory*> satellites;
    if (const int status = Prepare(names, false, station, history, satellites); status != exitstatus::kOk)
      return status;
    bool failed = false;
    for (const orbit::TSatelliteHistory* satellite : satellites) {
      if (const std::string refused = StaleRefusal(*satellite, at, at, TStaleRule::Warned);
          !refused.empty()) {
        c_.Err << "orbelin: error: " << refused << "\n";
        failed = true;
        continue;
      }
      const orbit::TSatellitePrediction found = orbit::PassInProgress(*satellite, station, at);
      if (!found.Warning.empty()) c_.Err << "orbelin: warning: " << found.Warning << "\n";
      if (!found.Error.empty()) {
        c_.Err << "orbelin: error: " << found.Error << "\n";
        failed = true;
      }
      for (const orbit::TPass& pass : found.Passes) {
        auto iso = [](TUtcTime t) {
          std::string text = t.Text();
          text[10] = 'T';
          return text + "Z";
        };
        c_.Out << orbit::DatedPassListLine(pass) << "\trise=" << iso(pass.Rise) << "\tset=" << iso(pass.Set)
               << "\tmax_elevation=" << Fixed(pass.MaxElevationDeg, 1)
               << "\telement_epoch=" << iso(pass.ElementEpoch)
               << "\telement_age_days=" << Fixed(pass.ElementAgeDays, 2) << "\n";
      }
    }
    return failed ? exitstatus::kError : exitstatus::kOk;
  }

  const TOrbitContext& c_;
};

}  // namespace

bool TOrbitRequest::Any() const {
  return Latitude || MinElevation || ElementFiles || Predict || From || Days || !Satellites.empty() ||
         PassesAt || StaleElements;
}

void AddOrbitOptions(core::TCommandLine& line, TOrbitRequest& request) {
  using core::TUsageError;
  const auto number = [](const std::string& option, const char* what, const std::string& text) {
    const std::optional<double> n = Number(text);
    if (!n) throw TUsageError(option + ": " + what + " \"" + text + "\" is not a number");
    return *n;
  };
  line.Values(
          {"--station"}, 2, 3,
          [&request, number](const std::vector<std::string>& values) {
            request.Latitude = number("--station", "latitude", values[0]);
            request.Longitude = number("--station", "longitude", values[1]);
            if (values.size() > 2) request.Height = number("--station", "height", values[2]);
          },
          "LAT LON [HEIGHT_M]", [](const std::string& v) { return Number(v).has_value(); })
      .Option({"--min-elevation"},
              [&request, number](const std::string& v) {
                request.MinElevation = number("--min-elevation", "elevation", v);
              })
      .Values(
          {"--tle"}, 1, SIZE_MAX,
          [&request](const std::vector<std::string>& files) { request.ElementFiles = files; },
          "one or more element files")
      .Flag({"--predict"}, request.Predict)
      .Option({"--from"},
              [&request](const std::string& text) {
                request.From = text.size() == 10 ? TUtcTime::Parse(text) : std::nullopt;
                if (!request.From) throw TUsageError("--from: \"" + text + "\" is not a date YYYY-MM-DD");
              })
      .Option({"--days"},
              [&request](const std::string& text) {
                int days = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
                if (error != std::errc() || end != text.data() + text.size() || days < 1 || days > kMaxDays)
                  throw TUsageError("--days: \"" + text + "\" is not a whole number of days from 1 to 366");
                request.Days = days;
              })
      .Flag({"--stale-elements"}, request.StaleElements)
      .Option({"--satellite"}, request.Satellites)
      .Option({"--passes-at"}, [&request](const std::string& text) {
        request.PassesAt = text.size() >= 16 ? TUtcTime::Parse(text) : std::nullopt;
        if (!request.PassesAt)
          throw TUsageError("--passes-at: \"" + text + "\" is not a time YYYY-MM-DDThh:mm[:ss] (UTC)");
      });
}

void CheckOrbitRequest(const TOrbitRequest& line) {
  using core::TUsageError;
  if (line.Predict && line.PassesAt) throw TUsageError("--predict and --passes-at are separate commands");
  if (!line.Predict && (line.From || line.Days || line.StaleElements))
    throw TUsageError("--from, --days and --stale-elements go with --predict");
  // A dated pass-list line has four digits for its year.
  if (line.From && line.From->PlusDays(line.Days.value_or(1)) > TUtcTime::FromCalendar(10000, 1, 1))
    throw TUsageError("--from: the days asked for run past 9999-12-31, the last date a pass list holds");
  if (!line.Predict && !line.PassesAt && !line.Satellites.empty())
    throw TUsageError("--satellite goes with --predict or --passes-at");
}

int RunOrbitRequest(const TOrbitRequest& request, const TOrbitContext& context) {
  return TRun(context).Execute(request);
}

int RunOrbitCommand(const std::vector<std::string>& arguments, const TOrbitContext& context) {
  TOrbitRequest request;
  core::TCommandLine line("orbelin");
  AddOrbitOptions(line, request);
  try {
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    line.Parse(args);
    CheckOrbitRequest(request);
  } catch (const core::TUsageError& usage) {
    return line.Refuse(usage, context.Err);
  }
  return RunOrbitRequest(request, context);
}

}  // namespace pellmark::orbelin
