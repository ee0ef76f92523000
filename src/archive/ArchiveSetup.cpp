#include "archive/ArchiveSetup.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "core/CommaText.hpp"
#include "maps/MapData.hpp"
#include "recording/RecordingIdentity.hpp"
#include "settings/RegistryVariables.hpp"

namespace pellmark::archive {

namespace {

void TellProblems(const orbit::TElementHistory& history, std::vector<std::string>& notes) {
  for (const orbit::TElementProblem& problem : history.Problems())
    notes.push_back("element sets: " + problem.Text() + " (left out)");
}

// The passes the tracker's element sets and station predict, when both are set; a faulty line
// of an element file is told and left out, as the tracker itself would show it.
std::unique_ptr<TPredictedPasses> LoadPredictedPasses(const TStoredSettings& stored,
                                                      std::vector<std::string>& notes) {
  if (!stored.Station || stored.ElementFiles.empty()) return nullptr;
  const orbit::TStation station{stored.Station->LatitudeDeg, stored.Station->LongitudeDeg,
                                stored.Station->HeightM, stored.Station->MinElevationDeg};
  if (const std::string problem = orbit::StationProblem(station); !problem.empty()) {
    notes.push_back("the tracker's station: " + problem + "; no passes are predicted");
    return nullptr;
  }
  orbit::TElementHistory history;
  for (const std::string& file : stored.ElementFiles) history.ReadFile(file);
  TellProblems(history, notes);
  return std::make_unique<TPredictedPasses>(std::move(history), station);
}

// The sets the passes are predicted from when there are such (their faults told already),
// else the tracker's files.
// `option` names what asked for them, in what the user reads.
std::unique_ptr<TArchiveMaps> LoadMaps(const TStoredSettings& stored, const TPredictedPasses* predicted,
                                       const std::string& option, std::vector<std::string>& notes) {
  if (stored.ElementFiles.empty())
    throw EArchiveSetupError(option +
                             " needs the tracker's element files: set them with orbelin --tle FILE...");
  auto loaded = std::make_unique<TArchiveMaps>();
  if (predicted != nullptr) {
    loaded->History = predicted->History();
  } else {
    for (const std::string& file : stored.ElementFiles) loaded->History.ReadFile(file);
    TellProblems(loaded->History, notes);
  }
  // Also settles the history before the workers share it.
  if (loaded->History.Satellites().empty())
    throw EArchiveSetupError(option + ": the tracker's element files hold no element set");
  try {
    loaded->Data = maps::LoadMapData(maps::kDefaultDataFolder, std::nullopt);
  } catch (const std::exception& error) {
    throw std::runtime_error(option + ": " + error.what());
  }
  return loaded;
}

}  // namespace

TStoredSettings ReadStoredSettings(const settings::RegistryStore& store, std::string_view program_name) {
  const std::string key = settings::ProgramSettingsKey(program_name);
  TStoredSettings stored;
  stored.DecoderParams = core::ReadCommaText(
      store.ReadString(key, settings::kParamListName).value_or(std::string(batch::kDefaultParamList)));
  stored.UseLocalTime = store.ReadDword(key, settings::kUseLocalTimeName).value_or(0) != 0;
  stored.ProcessBitmaps = store.ReadDword(key, settings::kProcessBitmapsName).value_or(0) != 0;
  stored.TrackerPassList = settings::TrackerPassListPath(store);
  const settings::RegistryDocument document = store.Read();
  stored.Station = settings::GetTrackerStation(document);
  stored.ElementFiles = settings::ResolveTrackerElementFiles(settings::GetTrackerElementFiles(document),
                                                             settings::GetTrackerResultsPath(store));
  return stored;
}

TArchiveSetup::TArchiveSetup(TArchiveRequest request, const TStoredSettings& stored,
                             const platform::TimeZoneInformation& zone, std::vector<std::string>& notes)
    : settings_(std::move(request.Settings)) {
  predicted_ = LoadPredictedPasses(stored, notes);
  std::vector<std::string> pass_lists = std::move(request.PassLists);
  std::error_code ec;
  // With predicted passes, a tracker's list that is not there is no loss.
  if (pass_lists.empty() && !stored.TrackerPassList.empty() &&
      (!predicted_ || std::filesystem::is_regular_file(stored.TrackerPassList, ec)))
    pass_lists.push_back(stored.TrackerPassList);
  if (!pass_lists.empty()) {
    passes_ = std::make_unique<TPassListSource>(pass_lists);
  } else if (predicted_) {
    notes.push_back("no pass list: the passes are predicted from the tracker's element sets");
    passes_ = std::make_unique<TPredictedPassSource>(*predicted_);
  } else {
    throw EArchiveSetupError(
        "no pass list: give --pass-list FILE (the tracker has not registered one), or set the tracker's "
        "station and element files (orbelin --station, --tle)");
  }
  // A projection is placed as the map is: it needs the same set-up, and makes the map files too.
  if (request.Maps || request.Project) {
    maps_ = LoadMaps(stored, predicted_.get(), request.Project ? "--project" : "--maps", notes);
    maps_->Project = request.Project;
  }

  if (settings_.Jobs == 0) settings_.Jobs = std::max(1u, std::thread::hardware_concurrency());
  settings_.ProcessBitmaps = stored.ProcessBitmaps;
  settings_.UseLocalTime = stored.UseLocalTime;
  settings_.OffsetMinutes = recording::RecordingZone(stored.UseLocalTime, zone).OffsetMinutes;
  settings_.DecoderParams = stored.DecoderParams;
}

}  // namespace pellmark::archive
