#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CoreFixture.hpp"
#include "core/CommaText.hpp"
#include "support/Replacements.hpp"

namespace pellmark::batch::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StartUpTest : public CoreTest {
 protected:
  // The values under the program's key, in the order they appear in the store.
  std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const settings::RegistryEntry& entry : store_->Read().Entries()) {
      if (entry.key == kProgramKey) names.push_back(entry.name);
    }
    return names;
  }
  std::optional<std::string> StoredString(const char* name) { return store_->ReadString(kProgramKey, name); }
  std::optional<uint32_t> StoredDword(const char* name) { return store_->ReadDword(kProgramKey, name); }
};

TEST_F(StartUpTest, FirstStartTakesEveryDefaultAndCloseWritesAllSevenValuesInOrder) {
  RegisterCompanions();
  TMainCore& core = Start();
  EXPECT_EQ(core.MainTitle(), "Tollaby's Pellmark - Dunmerrow Batch Controller  V1.3.0.44");
  EXPECT_EQ(view_.window_caption, core.MainTitle());
  EXPECT_EQ(view_.application_title, "Pellmark");
  EXPECT_THAT(view_.messages, IsEmpty());
  EXPECT_FALSE(view_.terminate_requested);

  EXPECT_FALSE(core.UseLocalTime() || core.GenerateOverlay() || core.RenameOverlay() ||
               core.ProcessBitmaps());
  EXPECT_EQ(core.SourcePath(), "");
  EXPECT_EQ(core.DestPath(), "");
  EXPECT_EQ(view_.labels[TViewLabel::laFileSource], "Files from: ");
  EXPECT_EQ(view_.labels[TViewLabel::laFileDest], "Files to: ");
  EXPECT_FALSE(view_.menu_enabled.at(TViewMenuItem::vmRenameOverlay));

  const std::vector<std::string> params = core.DecoderParams();
  ASSERT_EQ(params.size(), 14u);
  EXPECT_EQ(params[0], "");
  EXPECT_EQ(params[1], "");
  EXPECT_EQ(params[2], "S C1 H G1.4 B F11035");
  EXPECT_EQ(params[5], "N C1 G1.4 F11038");
  EXPECT_EQ(params[7], "N C1 H G1.5 F11022 2HLS");
  EXPECT_EQ(params[13], "N C1 G1.5 F11017");

  EXPECT_THAT(StoredNames(), IsEmpty());
  Close();
  EXPECT_THAT(StoredNames(), ElementsAre("SourcePath", "DestPath", "UseLocalTime", "GenerateOverlay",
                                         "RenameOverlay", "ProcessBitmaps", "ParamList"));
  EXPECT_EQ(StoredString("SourcePath"), "");
  EXPECT_EQ(StoredDword("UseLocalTime"), 0u);
  const std::optional<std::string> param_list = StoredString("ParamList");
  ASSERT_TRUE(param_list);
  EXPECT_EQ(param_list->substr(0, 25), ",,\"S C1 H G1.4 B F11035\",");
  EXPECT_EQ(core::ReadCommaText(*param_list), params);
}

// A close takes all the settings to the store in one replacement of the file (each costs a
// flush to disk), and in none when they are all as stored.
TEST_F(StartUpTest, CloseWritesAllTheSettingsInOneReplacementOfTheStore) {
  RegisterCompanions();
  ::pellmark::test::TReplacementCount replacements(store_path_);
  const struct {
    const char* what;
    std::function<void(TMainCore&)> change;
    int replacements;
  } cases[] = {
      {"first close: every value is new", nullptr, 1},
      {"nothing changed", nullptr, 0},
      {"several changed",
       [](TMainCore& core) {
         core.SetSourcePath("/source");
         core.SetDestPath("/dest");
         core.MenuOptionsGenerateOverlayClick();
         core.MenuOptionsProcessBitmapsClick();
       },
       1},
      {"changed and changed back",
       [](TMainCore& core) {
         core.MenuOptionsUseLocalTimeClick();
         core.MenuOptionsUseLocalTimeClick();
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replacements.Reset();
    TMainCore& core = Start();
    if (c.change) c.change(core);
    Close();
    EXPECT_EQ(replacements.Count(), c.replacements);
    EXPECT_THAT(view_.messages, IsEmpty());
  }
  EXPECT_EQ(StoredString("SourcePath"), "/source");
  EXPECT_EQ(StoredString("DestPath"), "/dest");
  EXPECT_EQ(StoredDword("GenerateOverlay"), 1u);
  EXPECT_EQ(StoredDword("ProcessBitmaps"), 1u);
  EXPECT_EQ(StoredDword("UseLocalTime"), 0u);
}

TEST_F(StartUpTest, MissingCompanionsAreReportedInOrderAndTheSettingsStillWritten) {
  // The texts as they were, then one line naming the command that registers the companion.
  const std::string orbelin =
      "message: Quorvane requires Orbelin.  Please run Orbelin version 1.4 or later before running "
      "Quorvane.\r\r"
      "Quorvane will now close down.\r\rTo register Orbelin: orbelin --register --results DIR";
  const std::string dunmerrow =
      "message: Quorvane requires Dunmerrow.  Please run Dunmerrow version 3.3 or later before running "
      "Quorvane.\r\rQuorvane will now close down.\r\rTo register Dunmerrow: dunmerrow --register";
  const struct {
    bool orbelin, dunmerrow;
    std::vector<std::string> calls;
  } cases[] = {
      {false, true, {orbelin, "terminate"}},
      {true, false, {dunmerrow, "terminate"}},
      {false, false, {orbelin, "terminate", dunmerrow, "terminate"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.orbelin) + std::to_string(c.dunmerrow));
    std::filesystem::remove(store_path_);
    if (c.orbelin) RegisterOrbelin();
    if (c.dunmerrow) RegisterDunmerrow();
    view_.calls.clear();
    Start();
    std::vector<std::string> calls;
    for (const std::string& call : view_.calls) {
      if (call.rfind("message", 0) == 0 || call == "terminate") calls.push_back(call);
    }
    EXPECT_EQ(calls, c.calls);
    core_->SetProcessBitmaps(true);
    Close();
    EXPECT_EQ(StoredDword("ProcessBitmaps"), 1u);
  }
}

// The store cannot take the settings (here its lock file cannot be opened; a read-only or
// full disk fails the same way): reading goes on silently, the close says so once.
TEST_F(StartUpTest, SettingsTheStoreRefusesAtCloseAreReportedOnce) {
  RegisterCompanions();
  store_->WriteString(kProgramKey, "SourcePath", "/stored");
  std::filesystem::path lock = store_path_;
  lock += ".lock";
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);
  TMainCore& core = Start();
  EXPECT_EQ(core.SourcePath(), "/stored");
  core.SetSourcePath("/new");
  EXPECT_THAT(view_.messages, IsEmpty());
  core.FormDestroy();
  EXPECT_TRUE(core.SettingsLost());
  EXPECT_THAT(view_.messages,
              ElementsAre("The settings could not be saved in " + store_path_.string() +
                          " (Is a directory); these keep their earlier values: SourcePath, DestPath, "
                          "UseLocalTime, GenerateOverlay, RenameOverlay, ProcessBitmaps, ParamList."));
  Close();  // the second FormDestroy has nothing left to write or say
  EXPECT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(StoredString("SourcePath"), "/stored");

  std::filesystem::remove(lock);
  view_.messages.clear();
  Start().FormDestroy();
  EXPECT_FALSE(core_->SettingsLost());
  EXPECT_THAT(view_.messages, IsEmpty());
}

TEST_F(StartUpTest, PassFolderIsTheResultsPathUpToItsLastSeparator) {
  const std::string root = dir_.Path().string() + "/";
  const struct {
    std::optional<std::string> results;  // nothing: no "ResultsPath" value
    std::string folder;
  } cases[] = {
      {root + "results/", root + "results/"},
      {root + "results", root},               // without a final separator the last segment goes
      {std::nullopt, root + "orbelin/bin/"},  // Orbelin's own folder
      {"", root + "orbelin/bin/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::remove(store_path_);
    RegisterOrbelin(c.results);
    RegisterDunmerrow();
    pellmark::test::WriteFile(c.folder + "PassList.txt", "06151230 S 15 NOAA 14\n");
    TMainCore& core = Start();
    EXPECT_EQ(core.PassFolder(), c.folder);
    EXPECT_EQ(core.PassListPath(), c.folder + "PassList.txt");
    EXPECT_EQ(core.Passes().Count(), 1);
    std::filesystem::remove(c.folder + "PassList.txt");
    Close();
  }

  // Without Orbelin there is no folder: the name alone, read where the program runs.
  std::filesystem::remove(store_path_);
  RegisterDunmerrow();
  EXPECT_EQ(Start().PassFolder(), "");
  EXPECT_EQ(core_->PassListPath(), "PassList.txt");
}

TEST_F(StartUpTest, DestPathStartsAsTheStoredSourcePathUnlessStoredItself) {
  RegisterCompanions();
  store_->WriteString(kProgramKey, "SourcePath", "/data/wav");
  TMainCore& core = Start();
  EXPECT_EQ(core.DestPath(), "/data/wav");
  EXPECT_EQ(view_.labels[TViewLabel::laFileSource], "Files from: /data/wav");
  EXPECT_EQ(view_.labels[TViewLabel::laFileDest], "Files to: /data/wav");
  Close();

  store_->WriteString(kProgramKey, "DestPath", "");  // an empty value is a value
  EXPECT_EQ(Start().DestPath(), "");
}

TEST_F(StartUpTest, ATrailingEmptyParameterEntryIsLostOnEachWriteAndRead) {
  RegisterCompanions();
  Start().DecoderParams() = {"a", "", ""};
  Close();
  EXPECT_EQ(StoredString("ParamList"), "a,,");
  EXPECT_THAT(Start().DecoderParams(), ElementsAre("a", ""));
  Close();
  EXPECT_EQ(StoredString("ParamList"), "a,");
  EXPECT_THAT(Start().DecoderParams(), ElementsAre("a"));
}

TEST_F(StartUpTest, LocalOffsetFollowsTheZoneOnlyWhenLocalTimeIsOn) {
  using platform::TimeZoneState;
  const struct {
    TimeZoneState state;
    bool use_local_time;
    int32_t offset;
    const char* caption;
  } cases[] = {
      {TimeZoneState::Standard, true, -60, "Use local CET"},
      {TimeZoneState::Daylight, true, -120, "Use local CEST"},
      {TimeZoneState::NoDaylightRules, true, -60, "Use local time"},
      {TimeZoneState::Invalid, true, 0, "Use local time"},
      {TimeZoneState::Standard, false, 0, "Use local CET"},
      {TimeZoneState::Daylight, false, 0, "Use local CEST"},
  };
  RegisterCompanions();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.state)) + std::to_string(c.use_local_time));
    zone_ = {c.state, -60, 0, -60, "CET", "CEST"};
    Close();  // before the store is prepared: closing writes the settings back
    store_->WriteDword(kProgramKey, "UseLocalTime", c.use_local_time);
    TMainCore& core = Start();
    EXPECT_EQ(core.LocalOffsetMinutes(), c.offset);
    EXPECT_EQ(view_.menu_captions[TViewMenuItem::vmUseLocalTime], c.caption);
    EXPECT_EQ(view_.menu_checked[TViewMenuItem::vmUseLocalTime], c.use_local_time);
  }
}

TEST_F(StartUpTest, LocalRecordingTimesAreShiftedToUtcBeforeMatching) {
  RegisterCompanions();
  WritePassList("06142300 S 15 NOAA 14\n06150025 S 15 NOAA 15\n");
  zone_ = {platform::TimeZoneState::Standard, -60, 0, -60, "CET", "CEST"};
  store_->WriteDword(kProgramKey, "UseLocalTime", 1);
  TMainCore& core = Start();
  EXPECT_EQ(TimeKey(core.RecordingTime("/in/0615003012.wav")), "06150030");
  EXPECT_EQ(core.FindPass("/in/0615003012.wav", "NOAA", 2000000), 0);

  // Turning it off is stored, but the offset stays until the next start.
  core.MenuOptionsUseLocalTimeClick();
  EXPECT_FALSE(core.UseLocalTime());
  EXPECT_EQ(core.LocalOffsetMinutes(), -60);
  EXPECT_EQ(Start().LocalOffsetMinutes(), 0);
  EXPECT_EQ(core_->FindPass("/in/0615003012.wav", "NOAA", 2000000), 1);
}

TEST_F(StartUpTest, ShowingTheWindowSetsTheScanHintOrAsksForAFolder) {
  RegisterCompanions();
  const struct {
    const char* source;
    bool bitmaps;
    const char* hint;
    bool message;
  } cases[] = {
      {"", false, "Process all wave files in folder", true},
      {"/data", false, "Process all wave files in folder: /data", false},
      {"/data", true, "Process all wave/bitmap files in folder: /data", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    Close();
    store_->WriteString(kProgramKey, "SourcePath", c.source);
    store_->WriteDword(kProgramKey, "ProcessBitmaps", c.bitmaps);
    view_.messages.clear();
    Start().FormShow();
    EXPECT_EQ(view_.hints[TViewButton::vbGo], c.hint);
    if (c.message) {
      EXPECT_THAT(view_.messages, ElementsAre("Click on Scan to process a folder of files."));
    } else {
      EXPECT_THAT(view_.messages, IsEmpty());
    }
  }
}

TEST_F(StartUpTest, RenameOverlayIsEnabledOnlyWithGenerateOverlayButKeepsItsCheckMark) {
  RegisterCompanions();
  store_->WriteDword(kProgramKey, "RenameOverlay", 1);
  TMainCore& core = Start();
  EXPECT_TRUE(view_.menu_checked[TViewMenuItem::vmRenameOverlay]);
  EXPECT_FALSE(view_.menu_enabled[TViewMenuItem::vmRenameOverlay]);
  core.MenuOptionsGenerateOverlayClick();
  EXPECT_TRUE(core.GenerateOverlay());
  EXPECT_TRUE(view_.menu_checked[TViewMenuItem::vmGenerateOverlay]);
  EXPECT_TRUE(view_.menu_enabled[TViewMenuItem::vmRenameOverlay]);
  core.MenuOptionsRenameOverlayFilesClick();
  core.MenuOptionsProcessBitmapsClick();
  Close();
  EXPECT_EQ(StoredDword("GenerateOverlay"), 1u);
  EXPECT_EQ(StoredDword("RenameOverlay"), 0u);
  EXPECT_EQ(StoredDword("ProcessBitmaps"), 1u);
}

TEST_F(StartUpTest, DestinationFolderIsChosenFromTheCurrentOne) {
  RegisterCompanions();
  store_->WriteString(kProgramKey, "DestPath", "/out");
  TMainCore& core = Start();
  core.MenuOptionsDestinationFolderClick();  // cancelled
  view_.folder_answers = {std::string("/images")};
  core.MenuOptionsDestinationFolderClick();
  EXPECT_THAT(view_.dialog_requests, ElementsAre("browse Choose destination files folder @/out",
                                                 "browse Choose destination files folder @/out"));
  EXPECT_EQ(core.DestPath(), "/images");
  EXPECT_EQ(view_.labels[TViewLabel::laFileDest], "Files to: /images");
}

TEST_F(StartUpTest, WaitStepCountsOnlyTheRequestedSleepAndLetsEscThrough) {
  RegisterCompanions();
  TMainCore& core = Start();
  int steps = 0;
  view_.on_process_messages = [&] {
    // A slow repaint costs real time but no wait time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (++steps == 2) core.FormKeyPress(27);
  };
  core.FormKeyPress('a');
  core.SetWaitElapsedMs(0);
  while (!core.StopRequested() && core.WaitElapsedMs() <= 300000) core.WaitStep(100);
  EXPECT_EQ(core.WaitElapsedMs(), 200);
  EXPECT_THAT(sleeper_.requests, ElementsAre(100, 100));

  // The decoder's start wait: 16 steps of a second, scaled to milliseconds here.
  sleeper_.requests.clear();
  core.SetWaitElapsedMs(0);
  do core.WaitStep(1000);
  while (core.WaitElapsedMs() <= 15000);
  EXPECT_EQ(sleeper_.requests.size(), 16u);

  core.SetStopRequested(false);
  core.ButtonTimeoutClick();
  EXPECT_TRUE(core.StopRequested());
}

TEST_F(StartUpTest, SettingsExistOnlyBetweenCreateAndDestroy) {
  RegisterCompanions();
  TMainCore core(view_, TMainCoreServices{*store_, clock_, sleeper_, nullptr, kProgramName, "1.0.0.0"});
  EXPECT_THROW(core.SourcePath(), std::logic_error);
  core.FormCreate();
  EXPECT_NO_THROW(core.SourcePath());
  core.FormDestroy();
  EXPECT_THROW(core.SetProcessBitmaps(true), std::logic_error);
}

}  // namespace
}  // namespace pellmark::batch::test
