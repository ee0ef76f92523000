#pragma once
// The archive's set-up, for any front end: what the window keeps and the archive follows (the
// decoder parameter table, "Use local time", "Process bitmaps": read from the settings store,
// never written), the tracker's pass list, station and element sets, the passes those predict,
// and for maps the coastlines with the element sets, read once for all workers. A front end
// adds only what its user gave (folders, jobs, shard, pass lists, maps, products, redo).
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveRun.hpp"
#include "archive/PassSource.hpp"
#include "archive/PredictedPasses.hpp"
#include "platform/TimeZone.hpp"
#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::archive {

// The set-up lacks what the run needs or was asked for (no passes at all, maps without element
// sets): to a front end, a usage error. Its text says what to give or set.
class EArchiveSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TStoredSettings {
  std::vector<std::string> DecoderParams;
  bool UseLocalTime = false;
  bool ProcessBitmaps = false;
  std::string TrackerPassList;                       // empty when the tracker left no results folder
  std::optional<settings::TTrackerStation> Station;  // the tracker's, for predicted passes
  std::vector<std::string> ElementFiles;             // the tracker's, resolved
};

// The program's settings (under its key, as the window names them) and the tracker's; nothing
// is written.
TStoredSettings ReadStoredSettings(const settings::RegistryStore& store, std::string_view program_name);

struct TArchiveRequest {
  // The front end's part: folders, recursion, jobs (0: one per core), shard, dry run, the run's
  // products and redo. The stored part is filled in by the set-up.
  TArchiveSettings Settings;
  std::vector<std::string> PassLists;  // empty: the tracker's pass list, else predicted passes
  bool Maps = false;
  bool Project = false;  // the pictures on a latitude/longitude grid too; needs the maps' set-up
};

class TArchiveSetup {
 public:
  // notes receives, as the set-up goes, what the user should hear: element-set lines left out,
  // a station that predicts nothing, where the passes come from. Throws EArchiveSetupError for
  // a set-up that lacks what the run needs, EPassListError for a pass list that cannot be read,
  // std::runtime_error for map data that cannot be read: without maps asked for there would be
  // none, and the run would fail where the user asked for something it cannot do.
  TArchiveSetup(TArchiveRequest request, const TStoredSettings& stored,
                const platform::TimeZoneInformation& zone, std::vector<std::string>& notes);

  const TArchiveSettings& Settings() const { return settings_; }
  IPassSource& Passes() const { return *passes_; }
  const TPredictedPasses* Predicted() const { return predicted_.get(); }  // null: none
  const TArchiveMaps* Maps() const { return maps_.get(); }                // null: no maps

 private:
  TArchiveSettings settings_;
  std::unique_ptr<TPredictedPasses> predicted_;
  std::unique_ptr<IPassSource> passes_;
  std::unique_ptr<TArchiveMaps> maps_;
};

}  // namespace pellmark::archive
