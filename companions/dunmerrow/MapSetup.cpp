#include "dunmerrow/MapSetup.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "decoder/LrptDecode.hpp"
#include "decoder/MapOrbit.hpp"
#include "orbit/ElementHistory.hpp"
#include "passlist/PassList.hpp"
#include "recording/RecordingIdentity.hpp"
#include "recording/Satellites.hpp"
#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::dunmerrow {

namespace {

// Unix seconds with the nanoseconds as a fraction, or nothing when stat fails.
std::optional<double> Modified(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec * 1e-9;
}

std::vector<std::string> TrackerElementFiles() {
  const settings::RegistryStore store(settings::RegistryStore::DefaultPath());
  return settings::ResolveTrackerElementFiles(settings::GetTrackerElementFiles(store.Read()),
                                              settings::GetTrackerResultsPath(store));
}

// The satellite of the pass of a class in the tracker's pass list that the recording's start
// lies in (from the pass's minute to its end), for a decoder started without M:<model>; ""
// when none. Pass-list times are UTC.
std::string SatelliteFromPassList(double start, int year, recording::TSatelliteClass wanted) {
  const settings::RegistryStore store(settings::RegistryStore::DefaultPath());
  // The very list the batch run matched the recording against.
  const std::string list = settings::TrackerPassListPath(store);
  if (list.empty()) return "";
  const std::optional<std::vector<std::string>> lines = passlist::ReadPassListFile(list);
  if (!lines) return "";
  for (const std::string& line : *lines) {
    try {
      const passlist::TPassDetails pass = passlist::ParsePassLine(line);
      if (pass.SatClass != wanted) continue;
      const std::optional<recording::TRecordingIdentity> from =
          recording::NamedIdentity(passlist::PassLineTimeKey(line),
                                   passlist::PassLineYear(line).value_or(year), recording::TRecordingZone{});
      if (from && start >= static_cast<double>(from->StartUtc) &&
          start <= static_cast<double>(from->StartUtc) + 60.0 * pass.Minutes)
        return pass.Satellite;
    } catch (const std::exception&) {
      // A line that is no pass names no satellite.
    }
  }
  return "";
}

// The recording's start, read as the batch run read it when it matched the recording to its
// pass: in the zone the controller's stored "Use local time" gives, in the recording's year.
std::optional<recording::TRecordingIdentity> RecordingStart(const decoder::TJob& job,
                                                            const TMapOptions& options) {
  const recording::TRecordingZone zone =
      recording::StoredRecordingZone(settings::RegistryStore(settings::RegistryStore::DefaultPath()));
  const std::optional<int> year = options.Year ? options.Year : recording::RecordingYear(job.Input, zone);
  return year ? recording::NamedIdentity(job.Input, *year, zone) : std::nullopt;
}

}  // namespace

std::string MatchedPassSatellite(const decoder::TJob& job, const TMapOptions& options) {
  const std::optional<recording::TRecordingIdentity> identity = RecordingStart(job, options);
  // An I/Q recording is a Meteor-M LRPT pass's; a sound recording with a map a NOAA one's.
  const recording::TSatelliteClass wanted = decoder::IsLrptJob(job) ? recording::scMeteor : recording::scNOAA;
  return identity
             ? SatelliteFromPassList(static_cast<double>(identity->StartUtc), identity->Minute.Year, wanted)
             : "";
}

std::unique_ptr<TMapSetup> PrepareMap(const decoder::TJob& job, const std::string& model,
                                      const TMapOptions& options, std::vector<std::string>& notes) {
  if (options.Disabled) return nullptr;
  const std::string output = job.Output;
  if (output.size() < 4 || output.compare(output.size() - 4, 4, ".png") != 0) return nullptr;
  const std::optional<recording::TRecordingIdentity> identity = RecordingStart(job, options);
  if (!identity) {
    notes.push_back("no map: the recording's start is not known (its name does not begin MMDDhhmm)");
    return nullptr;
  }
  const double start = static_cast<double>(identity->StartUtc);
  const std::string satellite = model.empty() ? job.PassSatellite : decoder::SatelliteName(model);
  if (satellite.empty()) {
    notes.push_back(
        "no map: the satellite is not known (give M:<model> or --satellite, or list the pass in the "
        "tracker's "
        "PassList.txt)");
    return nullptr;
  }
  const std::vector<std::string> files =
      options.ElementFiles.empty() ? TrackerElementFiles() : options.ElementFiles;
  if (files.empty()) {
    notes.push_back("no map: no element files (give --tle FILE, or set them with orbelin --tle)");
    return nullptr;
  }
  orbit::TElementHistory history;
  for (const std::string& file : files) history.ReadFile(file);
  for (size_t i = 0; i < history.Problems().size() && i < 3; ++i)
    notes.push_back("element files: " + history.Problems()[i].Text());
  auto setup = std::make_unique<TMapSetup>();
  if (!decoder::SetMapPosition(setup->Request, history, satellite, start, notes)) return nullptr;
  try {
    setup->Data = maps::LoadMapData(options.DataFolder, options.Resolution);
  } catch (const std::exception& e) {
    notes.push_back(std::string("no map: ") + e.what());
    return nullptr;
  }
  setup->Satellite = satellite;
  setup->Request.Data = &setup->Data;
  setup->Request.Project = options.Project;
  setup->Request.NominalStart = start;
  setup->Request.Modified = Modified(job.Input);
  return setup;
}

}  // namespace pellmark::dunmerrow
