#pragma once
// The main window without its widgets: everything the batch controller keeps and decides,
// driven by a front end (the Qt window, the command line, a test) that forwards its events
// here and shows what the core tells it through TMainView.
//
// Life: construct, FormCreate() (settings read, companions found, pass list loaded), then
// FormShow() when the window first appears; commands and runs in between; FormDestroy() at
// close writes every setting (the destructor does it if the front end did not). Everything
// runs on the thread that owns the core; the only re-entry is through the view's
// ProcessMessages() inside WaitStep() and the folder scan, where Esc and the timeout button
// set StopRequested.
//
// The seven settings exist from FormCreate() to FormDestroy(); reading or writing one
// outside that time throws std::logic_error.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/SignalAnalysis.hpp"
#include "batch/PassMatching.hpp"
#include "batch/RecordingDecision.hpp"
#include "batch/SatelliteSignalFile.hpp"
#include "batch/ViewInterface.hpp"
#include "core/StringList.hpp"
#include "passlist/PassDetails.hpp"
#include "passlist/PassList.hpp"
#include "platform/Clock.hpp"
#include "platform/ProcessLaunch.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "scan/TreeScan.hpp"
#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryStore.hpp"
#include "settings/RegistryVariables.hpp"

namespace pellmark::batch {

using passlist::TPassDetails;

// The outside world, passed in so tests can put fakes there. The referenced objects must
// outlive the core.
struct TMainCoreServices {
  settings::RegistryStore& Store;
  const platform::IClock& Clock;
  platform::ISleep& Sleeper;
  // Asked once, at start-up; normally platform::GetTimeZoneInformation.
  std::function<platform::TimeZoneInformation()> QueryTimeZone;
  // The last segment of the program's settings key; normally platform::ExeBaseName().
  std::string ProgramName;
  // Four decimal numbers joined by dots, e.g. "1.3.0.44".
  std::string FileVersion;
  // Starts Dunmerrow and Orbelin; null: a posix_spawn launcher of the core's own.
  platform::IProcessLauncher* Launcher = nullptr;
  // Whether the decoder holds its lock now; empty: platform::DecoderRunning.
  std::function<bool()> DecoderRunning = nullptr;
  // Empty: analysis::AnalyseFile.
  TAnalyseFileFunction AnalyseFile = nullptr;
};

// Messages and texts the front ends and tests share.
inline constexpr std::string_view kMainTitlePrefix = "Tollaby's Pellmark - Dunmerrow Batch Controller  V";
inline constexpr std::string_view kApplicationTitle = "Pellmark";
inline constexpr std::string_view kOrbelinMissing =
    "Quorvane requires Orbelin.  Please run Orbelin version 1.4 or later before running Quorvane.\r\r"
    "Quorvane will now close down.";
inline constexpr std::string_view kDunmerrowMissing =
    "Quorvane requires Dunmerrow.  Please run Dunmerrow version 3.3 or later before running Quorvane.\r\r"
    "Quorvane will now close down.";
// Added under the messages above: how to register the missing companion.
inline constexpr std::string_view kOrbelinRegisterHint =
    "To register Orbelin: orbelin --register --results DIR";
inline constexpr std::string_view kDunmerrowRegisterHint = "To register Dunmerrow: dunmerrow --register";
inline constexpr std::string_view kPassListFileName = settings::kPassListFileName;

// The decoder parameter entries by class code × 2 + direction (0 south, 1 north), as comma
// text with every entry quoted; Meteosat and WEFAX have none.
extern const std::string kDefaultParamList;

class TMainCore {
 public:
  TMainCore(TMainView& view, TMainCoreServices services);
  ~TMainCore();
  TMainCore(const TMainCore&) = delete;
  TMainCore& operator=(const TMainCore&) = delete;

  // ---- start-up and close
  void FormCreate();
  void FormShow();
  // A setting the store refuses is shown as a message (once for all of them) and the
  // settings count as lost; the values that could be written are written.
  void FormDestroy();
  // Whether a FormDestroy could not write every setting (a read-only or full store).
  bool SettingsLost() const { return settings_lost_; }
  // The folders hold for this session only: FormDestroy writes neither back, so what the
  // store holds by then (folders the window chose meanwhile, or none) stays. For the headless
  // run, whose folders come from its command line.
  void KeepStoredFolders() { keep_stored_folders_ = true; }

  // ---- the run
  // Starts a run when SourcePath is set, else asks for the folder as MenuFileOpenClick.
  void ButtonGoClick();
  // Asks for the source folder; a chosen folder that is not empty starts a run.
  void MenuFileOpenClick();
  // A source folder taken without a destination: the images go beside the recordings. What
  // opening a folder does, and the headless run when no destination is given or stored.
  void UseSourceAsDestinationIfNone();
  // Scans SourcePath and takes each candidate through analysis, matching and the decoder
  // job; a failure inside one recording files it as "File in use:  " and the run goes on.
  // While it runs it holds the run lock of SourcePath and DestPath; when another run holds
  // it, the refusal is shown as a message, kept in RunRefusal() and nothing else happens.
  // Does nothing while a run is in progress (the commands that start one are disabled then).
  void ProcessFolder();
  // Why the last ProcessFolder did not run (another run holds its folders), or "".
  const std::string& RunRefusal() const { return run_refusal_; }
  // Why the last run stopped before its end by itself (a decoder lock held by another
  // program past the run's allowance), or "".
  const std::string& RunFailure() const { return run_failure_; }
  // A run is in progress: a front end defers closing the window until it ends.
  bool Running() const { return running_; }
  // The line and an empty one to the processing log, which then scrolls to its end.
  void LogLine(std::string_view text);
  // The line alone to the processing log, and to the log of the recording in hand.
  void LogAdd(std::string_view text);
  // Whether the decoder holds its lock now, without taking it.
  bool DecoderRunning() const;

  // ---- commands of the window that need no run
  // The three pass-list commands do nothing during a run, which holds records of Passes.
  void ButtonReloadClick();        // reload PassListPath, replacing
  void MenuPasslistLoadClick();    // choose a file, replacing
  void MenuPasslistAppendClick();  // choose a file, appending
  void MenuOptionsGenerateOverlayClick();
  void MenuOptionsRenameOverlayFilesClick();
  void MenuOptionsProcessBitmapsClick();
  void MenuOptionsUseLocalTimeClick();  // stored only; the offset keeps its start-up value
  void MenuOptionsDestinationFolderClick();
  void FormKeyPress(char key);  // Esc (27) requests a stop
  void ButtonTimeoutClick();

  // ---- recording discovery: the scanner's file-found handler
  void TreeScannerFileFound(scan::TTreeScanner& sender);
  // The same for one report (path and size as the scanner gives them).
  void DiscoverFile(const std::string& path, int64_t size);

  // ---- pass list
  // replace: read in place of the current lines, else append; ask: let the user choose the
  // file first (a cancel keeps PassListPath). An unreadable file keeps the lines and leaves
  // the pass-source label and the reload hint empty. A bad duration is shown as a message
  // and ends the load there; it never throws.
  void LoadPassList(bool replace, bool ask);
  // Rebuilds Passes, the day range and the passes tab from PassListLines; throws
  // EConvertError on a bad duration, leaving the tab as it was.
  void ParsePassList();

  // ---- matching
  // From the file name, missing fields from the clock's now.
  recording::TRecordingTime RecordingTime(std::string_view path) const;
  // Index in Passes, shifted by LocalOffsetMinutes; throws EConvertError on a malformed key.
  std::optional<int> FindPass(std::string_view path, std::string_view class_name, int64_t size) const;

  // ---- waits
  // Lets pending events run, sleeps ms, and adds ms (only the requested time) to
  // WaitElapsedMs. Each wait sets WaitElapsedMs to 0 before it begins.
  void WaitStep(int32_t ms);
  int32_t WaitElapsedMs() const { return wait_elapsed_ms_; }
  void SetWaitElapsedMs(int32_t ms) { wait_elapsed_ms_ = ms; }
  bool StopRequested() const { return stop_requested_; }
  void SetStopRequested(bool stop) { stop_requested_ = stop; }

  // ---- settings (valid from FormCreate to FormDestroy)
  bool UseLocalTime() const;
  void SetUseLocalTime(bool value);
  bool GenerateOverlay() const;
  void SetGenerateOverlay(bool value);
  bool RenameOverlay() const;
  void SetRenameOverlay(bool value);
  bool ProcessBitmaps() const;
  void SetProcessBitmaps(bool value);
  const std::string& SourcePath() const;
  void SetSourcePath(std::string value);
  const std::string& DestPath() const;
  void SetDestPath(std::string value);
  // The decoder parameter entries; written as comma text into "ParamList" at close.
  std::vector<std::string>& DecoderParams() { return decoder_params_; }
  const std::vector<std::string>& DecoderParams() const { return decoder_params_; }
  // Products and redo for the runs from now on; never a setting, never written.
  const TRunRequest& RunRequest() const { return run_request_; }
  void SetRunRequest(TRunRequest request) { run_request_ = std::move(request); }

  // ---- state
  const std::string& MainTitle() const { return main_title_; }
  // Records TSatelliteSignalFile under CandidateSortKey, sorted, equal keys newest first;
  // the run takes them from the last to the first.
  core::StringList& Candidates() { return candidates_; }
  const core::StringList& Candidates() const { return candidates_; }
  // Records TPassDetails, key = TimeKey, in pass-list order.
  core::StringList& Passes() { return passes_; }
  const core::StringList& Passes() const { return passes_; }
  const core::StringList& PassListLines() const { return pass_list_lines_; }
  const std::string& FirstPassDay() const { return first_pass_day_; }
  const std::string& LastPassDay() const { return last_pass_day_; }
  // The passes a recording of the year is vetted and matched against when the list has dated
  // lines: that year's lines and the undated ones. Built when first asked for, kept until the
  // list is parsed again.
  const passlist::TPassSet& YearPasses(int year);
  const std::string& TrackerPath() const { return tracker_path_; }
  const std::string& DecoderPath() const { return decoder_path_; }
  const std::string& PassListPath() const { return pass_list_path_; }
  // Ends with '/', or is empty.
  const std::string& PassFolder() const { return pass_folder_; }
  const std::string& PassSourceLabel() const { return pass_source_label_; }
  const platform::TimeZoneInformation& TimeZone() const { return time_zone_; }
  int32_t LocalOffsetMinutes() const { return local_offset_minutes_; }
  // The caption of "Use local time" as start-up set it ("Use local CET", ...).
  const std::string& UseLocalTimeCaption() const { return use_local_time_caption_; }
  // Not recursive, mask "*.wav", file-found bound to TreeScannerFileFound.
  scan::TTreeScanner& TreeScanner() { return tree_scanner_; }

  TMainView& View() { return view_; }
  const TMainCoreServices& Services() const { return services_; }

 private:
  void DeriveLocalOffset();
  // The passes the candidate is matched against: its year's when the list is dated.
  const core::StringList& PassesFor(const TSatelliteSignalFile& file);
  void ProcessRecording(TSatelliteSignalFile& file, dsp::TSignalAverage& average, TRecordingReport& report);
  // Files the recording as "File in use:  " and logs the reason.
  void FileInUse(const TSatelliteSignalFile& file, const std::string& reason, TRecordingReport& report);
  void DecoderJob(const TSatelliteSignalFile& file, const TPassDetails& pass,
                  const TRecordingDecision& decision, TRecordingReport& report);
  // The overlay's part of the recording's outcome: "overlay made" or why there is none.
  // overlay_image: the overlay picture's path as the job leaves it, when there is one.
  std::string OverlayJob(const TSatelliteSignalFile& file, const TPassDetails& pass,
                         std::string& overlay_image);
  // Waits while another program holds the decoder lock, within the run's allowance; false
  // when the lock stayed held (the run then stops, RunFailure() says why) or a stop came.
  bool WaitForForeignDecoder();
  void ShowCountdown();
  void EndRun();
  platform::IProcessLauncher& Launcher();
  settings::TRegistryBoolean& Setting(const std::unique_ptr<settings::TRegistryBoolean>& setting) const;
  settings::TRegistryString& Setting(const std::unique_ptr<settings::TRegistryString>& setting) const;

  TMainView& view_;
  TMainCoreServices services_;

  std::string main_title_;
  core::StringList candidates_{true, core::TDuplicates::dupAccept};
  core::StringList passes_;
  core::StringList pass_list_lines_{true, core::TDuplicates::dupIgnore};
  bool dated_pass_list_ = false;
  std::map<int, passlist::TPassSet> year_passes_;
  bool stop_requested_ = false;
  bool running_ = false;
  std::string run_refusal_;
  std::string run_failure_;
  int32_t foreign_lock_wait_ms_ = 0;
  // The log lines of the recording the run is processing; null between recordings.
  std::vector<std::string>* report_log_ = nullptr;
  // The files whose player message this run has shown: one message per file and run, not one
  // per attempt of the analyser.
  std::set<std::string> messaged_files_;
  // Files of this run's scan skipped as "Invalid month" that carry another recorder's time.
  std::vector<std::string> other_recorder_names_;
  bool settings_lost_ = false;
  bool keep_stored_folders_ = false;
  int32_t wait_elapsed_ms_ = 0;
  std::string tracker_path_;
  std::string decoder_path_;
  std::string pass_list_path_;
  std::string pass_folder_;
  std::string first_pass_day_;
  std::string last_pass_day_;
  std::string pass_source_label_;
  platform::TimeZoneInformation time_zone_;
  int32_t local_offset_minutes_ = 0;
  std::string use_local_time_caption_ = "Use local time";
  std::vector<std::string> decoder_params_;
  TRunRequest run_request_;

  std::unique_ptr<settings::TRegistryBoolean> use_local_time_;
  std::unique_ptr<settings::TRegistryBoolean> generate_overlay_;
  std::unique_ptr<settings::TRegistryBoolean> rename_overlay_;
  std::unique_ptr<settings::TRegistryBoolean> process_bitmaps_;
  std::unique_ptr<settings::TRegistryString> source_path_;
  std::unique_ptr<settings::TRegistryString> dest_path_;
  std::unique_ptr<settings::TRegistryString> param_list_;

  scan::TTreeScanner tree_scanner_;
  platform::TSpawnLauncher own_launcher_;
};

}  // namespace pellmark::batch
