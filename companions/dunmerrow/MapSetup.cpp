#include "dunmerrow/MapSetup.hpp"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <filesystem>

#include "analysis/SatelliteClasses.hpp"
#include "batch/PassList.hpp"
#include "batch/RecordingYear.hpp"
#include "decoder/MapOrbit.hpp"
#include "orbit/ElementHistory.hpp"
#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::dunmerrow {

namespace {

bool Digits(const std::string& text, size_t count) {
  if (text.size() < count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

int Two(const std::string& text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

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

// The satellite of the NOAA pass in the tracker's pass list that the recording's start lies in
// (from the pass's minute to its end), for a decoder started without M:<model>; "" when none.
std::string SatelliteFromPassList(double start, int year) {
  const settings::RegistryStore store(settings::RegistryStore::DefaultPath());
  const std::string results = settings::GetTrackerResultsPath(store);
  if (results.empty()) return "";
  const std::optional<std::vector<std::string>> lines =
      batch::ReadPassListFile((std::filesystem::path(results) / "PassList.txt").string());
  if (!lines) return "";
  for (const std::string& line : *lines) {
    try {
      const batch::TPassDetails pass = batch::ParsePassLine(line);
      if (pass.SatClass != analysis::scNOAA) continue;
      const std::optional<double> from =
          NameStart(batch::PassLineTimeKey(line), batch::PassLineYear(line).value_or(year));
      if (from && start >= *from && start <= *from + 60.0 * pass.Minutes) return pass.Satellite;
    } catch (const std::exception&) {
      // A line that is no pass names no satellite.
    }
  }
  return "";
}

}  // namespace

std::optional<int> RecordingYear(const std::string& path) {
  const std::optional<double> modified = Modified(path);
  if (!modified) return batch::YearFromFolders(path);
  return batch::RecordingYear(path, static_cast<std::time_t>(*modified));
}

std::optional<double> NameStart(const std::string& path, int year) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (!Digits(name, 8)) return std::nullopt;
  const int month = Two(name, 0), day = Two(name, 2), hour = Two(name, 4), minute = Two(name, 6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return std::nullopt;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  const time_t seconds = timegm(&t);
  if (t.tm_mday != day) return std::nullopt;  // 31 April and the like
  return static_cast<double>(seconds);
}

std::string MatchedPassSatellite(const decoder::TJob& job, const TMapOptions& options) {
  const std::optional<int> year = options.Year ? options.Year : RecordingYear(job.Input);
  const std::optional<double> start = year ? NameStart(job.Input, *year) : std::nullopt;
  return start ? SatelliteFromPassList(*start, *year) : "";
}

std::unique_ptr<TMapSetup> PrepareMap(const decoder::TJob& job, const std::string& model,
                                      const TMapOptions& options, std::vector<std::string>& notes) {
  if (options.Disabled) return nullptr;
  const std::string output = job.Output;
  if (output.size() < 4 || output.compare(output.size() - 4, 4, ".png") != 0) return nullptr;
  const std::optional<int> year = options.Year ? options.Year : RecordingYear(job.Input);
  const std::optional<double> start = year ? NameStart(job.Input, *year) : std::nullopt;
  if (!start) {
    notes.push_back("no map: the recording's start is not known (its name does not begin MMDDhhmm)");
    return nullptr;
  }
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
  if (!decoder::SetMapPosition(setup->Request, history, satellite, *start, notes)) return nullptr;
  try {
    setup->Data = maps::LoadMapData(options.DataFolder, options.Resolution);
  } catch (const std::exception& e) {
    notes.push_back(std::string("no map: ") + e.what());
    return nullptr;
  }
  setup->Satellite = satellite;
  setup->Request.Data = &setup->Data;
  setup->Request.NominalStart = *start;
  setup->Request.Modified = Modified(job.Input);
  return setup;
}

}  // namespace pellmark::dunmerrow
