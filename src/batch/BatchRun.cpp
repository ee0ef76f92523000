#include "batch/BatchRun.hpp"

#include <exception>
#include <optional>

#include "batch/Discovery.hpp"
#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "batch/RecordingDecision.hpp"
#include "core/Format.hpp"
#include "platform/DecoderLock.hpp"
#include "platform/FileOps.hpp"
#include "platform/RunLock.hpp"

namespace pellmark::batch {

namespace {

constexpr std::string_view kRunCaption = "Press Esc to stop";
constexpr std::string_view kDoneTitle = "Pellmark - done";

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::string DestinationName(std::string_view path, std::string_view folder) {
  // No destination is the recording's own folder, as opening a folder in the window makes it;
  // joined as it is, it would be the root folder.
  if (folder.empty()) return std::string(path);
  std::string name(folder);
  name += '/';
  name += ExtractFileName(path);
  return name;
}

std::string ChangeFileExt(std::string_view path, std::string_view extension) {
  std::string changed(path.substr(0, path.size() - ExtractFileExt(path).size()));
  changed += extension;
  return changed;
}

bool IsBitmapRecording(std::string_view path) { return LowerCase(ExtractFileExt(path)) == ".bmp"; }

std::string AlreadyDoneStem(std::string_view path, std::string_view dest) {
  std::string stem = DestinationName(ChangeFileExt(path, ""), dest);
  if (IsBitmapRecording(path)) stem += "-a";
  return stem;
}

// ---- commands that start a run

void TMainCore::ButtonGoClick() {
  if (running_) return;
  if (!SourcePath().empty()) {
    ProcessFolder();
  } else {
    MenuFileOpenClick();
  }
}

void TMainCore::UseSourceAsDestinationIfNone() {
  if (DestPath().empty()) SetDestPath(SourcePath());
}

void TMainCore::MenuFileOpenClick() {
  if (running_) return;
  std::optional<std::string> folder = view_.BrowseFolder("Choose source files folder", SourcePath());
  if (!folder) return;
  SetSourcePath(std::move(*folder));
  if (SourcePath().empty()) {
    view_.SetButtonHint(TViewButton::vbGo, "Open a folder of wave files to process");
    return;
  }
  view_.SetLabel(TViewLabel::laFileSource, "Files from: " + SourcePath());
  UseSourceAsDestinationIfNone();
  view_.SetButtonHint(TViewButton::vbGo, "Process all wave files in folder: " + SourcePath());
  ProcessFolder();
}

// ---- the run

void TMainCore::LogAdd(std::string_view text) {
  view_.ListAdd(TViewList::vlProcessingLog, text);
  if (report_log_ != nullptr) report_log_->emplace_back(text);
}

void TMainCore::LogLine(std::string_view text) {
  LogAdd(text);
  view_.ListAdd(TViewList::vlProcessingLog, "");
  view_.ListShowLast(TViewList::vlProcessingLog);
  view_.ListRepaint(TViewList::vlProcessingLog);
}

bool TMainCore::DecoderRunning() const {
  return services_.DecoderRunning ? services_.DecoderRunning() : platform::DecoderRunning();
}

platform::IProcessLauncher& TMainCore::Launcher() {
  return services_.Launcher != nullptr ? *services_.Launcher : own_launcher_;
}

void TMainCore::ProcessFolder() {
  if (running_) return;
  // Another run over the same folders would decode everything twice and race on the images:
  // this one stops before it touches anything, and says why.
  run_refusal_.clear();
  const platform::TRunLock run_lock =
      platform::TRunLock::TryAcquire(SourcePath(), DestPath().empty() ? SourcePath() : DestPath());
  if (!run_lock.Held()) {
    run_refusal_ = run_lock.Refusal();
    view_.ShowMessage(run_refusal_);
    return;
  }
  running_ = true;
  // The run holds records of Candidates and Passes: nothing may start another run or replace
  // the pass list until it ends, however it ends.
  struct EndGuard {
    TMainCore& core;
    ~EndGuard() {
      try {
        core.EndRun();
      } catch (...) {
      }
    }
  } end_guard{*this};
  view_.SetButtonEnabled(TViewButton::vbGo, false);
  view_.SetButtonEnabled(TViewButton::vbReload, false);
  for (TViewMenuItem item :
       {TViewMenuItem::vmOpenFolder, TViewMenuItem::vmLoadPassList, TViewMenuItem::vmAppendPassList}) {
    view_.SetMenuEnabled(item, false);
  }
  view_.ListClear(TViewList::vlFilesFound);
  view_.ListClear(TViewList::vlProcessingLog);
  view_.ListClear(TViewList::vlFilesSkipped);
  view_.ShowPage(TViewPage::vpProcessingLog);

  stop_requested_ = false;
  run_failure_.clear();
  foreign_lock_wait_ms_ = 0;
  candidates_.Clear();
  messaged_files_.clear();
  other_recorder_names_.clear();

  tree_scanner_.SetInitialDirectory(SourcePath());
  view_.SetLabel(TViewLabel::laFileSource, "Files from: " + SourcePath());
  view_.SetLabel(TViewLabel::laFileDest, "Files to: " + DestPath());
  if (ProcessBitmaps()) {
    tree_scanner_.SetFileMask("*.bmp");
    tree_scanner_.Execute();
  }
  tree_scanner_.SetFileMask("*.wav");
  tree_scanner_.Execute();
  for (const std::string& hint : ScanHints(SourcePath(), other_recorder_names_))
    view_.ListAdd(TViewList::vlProcessingLog, hint);

  // One average for the whole run, so its arrays are not rebuilt for every recording.
  dsp::TSignalAverage average;
  for (int i = candidates_.Count() - 1; i >= 0; --i) {
    if (stop_requested_) break;
    TSatelliteSignalFile& file = *candidates_.ObjectAs<TSatelliteSignalFile>(i);
    view_.SetWindowCaption(kRunCaption);
    view_.SetApplicationTitle("Scanning " + std::string(BaseName(file.Path)));
    TRecordingReport report;
    report.Path = file.Path;
    report.Number = candidates_.Count() - i;
    report.Count = candidates_.Count();
    report_log_ = &report.Log;
    try {
      ProcessRecording(file, average, report);
    } catch (const std::exception& error) {
      FileInUse(file, error.what(), report);
    } catch (...) {
      FileInUse(file, "an unknown error", report);
    }
    report_log_ = nullptr;
    view_.RecordingDone(report);
  }
}

void TMainCore::FileInUse(const TSatelliteSignalFile& file, const std::string& reason,
                          TRecordingReport& report) {
  view_.ListAdd(TViewList::vlFilesSkipped, std::string(kFileInUseReason) + file.Path);
  // The skip line alone does not say what went wrong (a rate other than 11025 Hz, a
  // truncated file, a bad pass key): the log keeps the reason.
  const TFormHint hint = FormHint(file.Path);
  LogAdd("Could not process " + file.Path + ": " + reason +
         (hint.Text.empty() ? "" : " (" + hint.Text + ")"));
  view_.ListShowLast(TViewList::vlProcessingLog);
  view_.ListRepaint(TViewList::vlProcessingLog);
  // An I/Q recording is a kind no decoder here reads, as an unknown type is: a station that
  // files its LRPT passes beside its APT ones must not see every run end as failed.
  if (hint.Iq) {
    report.Outcome = "skipped: " + hint.Text;
    report.Result = TRecordingResult::rrSkipped;
    report.Reason = "I/Q baseband";
    return;
  }
  report.Outcome = "failed: " + reason;
  report.Result = TRecordingResult::rrFailed;
  report.Reason = "file in use";
}

void TMainCore::EndRun() {
  if (!running_) return;
  running_ = false;
  report_log_ = nullptr;
  view_.SetWindowCaption(main_title_);
  view_.SetApplicationTitle(kDoneTitle);
  for (TViewMenuItem item :
       {TViewMenuItem::vmOpenFolder, TViewMenuItem::vmLoadPassList, TViewMenuItem::vmAppendPassList}) {
    view_.SetMenuEnabled(item, true);
  }
  view_.SetButtonEnabled(TViewButton::vbReload, true);
  view_.SetButtonEnabled(TViewButton::vbGo, true);
  view_.FocusButton(TViewButton::vbGo);
}

void TMainCore::ProcessRecording(TSatelliteSignalFile& file, dsp::TSignalAverage& average,
                                 TRecordingReport& report) {
  const std::string& path = file.Path;
  const core::StringList& passes = PassesFor(file);
  const TDecisionContext context{DestPath(),
                                 passes,
                                 local_offset_minutes_,
                                 services_.Clock.Now(),
                                 decoder_params_,
                                 services_.AnalyseFile,
                                 [this](const std::string& text, const std::string& file) {
                                   // The analyser plays a file several times; a refused file would raise its
                                   // message each time.
                                   if (messaged_files_.insert(file).second) view_.ShowFileMessage(text, file);
                                 },
                                 run_request_};
  const TRecordingDecision decision = DecideRecording(path, file.Size, context, average);
  file.SatClass = decision.Class;
  file.SatClassName = decision.ClassName;
  report.ClassName = decision.ClassName;
  switch (decision.Kind) {
    case TDecisionKind::dkAlreadyDone:
      report.Outcome = "already done";
      report.Result = TRecordingResult::rrAlreadyDone;
      break;
    case TDecisionKind::dkUnknownType:
      report.Outcome = "unknown type";
      report.Result = TRecordingResult::rrSkipped;
      report.Reason = "unknown type";
      break;
    case TDecisionKind::dkNoPass:
      report.Outcome = "no pass found";
      report.Result = TRecordingResult::rrSkipped;
      report.Reason = "no " + decision.ClassName + " pass found";
      break;
    case TDecisionKind::dkNoParameters:
    case TDecisionKind::dkDecode:
      break;
  }
  if (const std::string skipped = DecisionSkipLine(decision, path); !skipped.empty()) {
    view_.ListAdd(TViewList::vlFilesSkipped, skipped);
    return;
  }
  const TPassDetails& pass = *passes.ObjectAs<TPassDetails>(decision.PassIndex);
  report.Pass = pass.TimeKey + " " + pass.Satellite;

  LogAdd(core::Format("Found file:  %s, analysing", path));
  LogAdd(core::Format("  %d bytes  %s", file.Size, file.SatClassName));
  LogAdd("  Pass details found: " + pass.TimeKey + ", " + pass.Satellite +
         (pass.Northbound ? ", Northbound," : ", Southbound,") + " " + std::to_string(pass.Minutes) +
         " minutes.");
  view_.ListRepaint(TViewList::vlProcessingLog);

  DecoderJob(file, pass, decision, report);
}

}  // namespace pellmark::batch
