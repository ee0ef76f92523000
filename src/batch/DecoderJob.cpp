#include "batch/DecoderJob.hpp"

#include "batch/BatchRun.hpp"
#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "batch/RecordingDecision.hpp"
#include "core/Format.hpp"
#include "platform/FileOps.hpp"

namespace pellmark::batch {

namespace {

constexpr int32_t kStartStepMs = 1000;
constexpr int32_t kStartWaitMs = 15000;  // exceeded after the 16th step
constexpr int32_t kRunStepMs = 100;
constexpr int32_t kRunWaitMs = 300000;
constexpr int32_t kPauseMs = 500;  // exceeded after the 6th step

}  // namespace

std::string ModelSuffix(std::string_view satellite) {
  std::string suffix;
  if (satellite.find("NOAA 12") != std::string_view::npos) suffix = " M:NOAA12";
  if (satellite.find("NOAA 14") != std::string_view::npos) suffix = " M:NOAA14";
  if (satellite.find("NOAA 15") != std::string_view::npos) suffix = " M:NOAA15";
  return suffix;
}

std::string DecoderParameterString(const std::vector<std::string>& params, const TPassDetails& pass) {
  const size_t index = size_t{pass.SatClass} * 2 + (pass.Northbound ? 1 : 0);
  std::string parameters = index < params.size() ? params[index] : std::string();
  parameters += ModelSuffix(pass.Satellite);
  return parameters;
}

std::string OutputImageName(std::string_view path, analysis::TSatelliteClass analysed, bool bitmap,
                            std::string_view dest) {
  const std::string_view extension = analysed != analysis::scNOAA ? ".jpg" : bitmap ? "" : ".png";
  return DestinationName(ChangeFileExt(path, extension), dest);
}

// ---- the job

void TMainCore::ShowCountdown() {
  const std::string left =
      core::Format("%.1f seconds and counting", static_cast<double>(kRunWaitMs - wait_elapsed_ms_) / 1000);
  view_.SetButtonCaption(TViewButton::vbTimeout, left);
  view_.SetApplicationTitle(left);
}

void TMainCore::DecoderJob(const TSatelliteSignalFile& file, const TPassDetails& pass,
                           const TRecordingDecision& decision, TRecordingReport& report) {
  if (decision.Kind != TDecisionKind::dkDecode) {
    report.Outcome = "not decoded: no decoder parameters for the pass";
    return;
  }
  const std::string& parameters = decision.Parameters;
  const std::string& output = decision.Output;
  const std::string command = file.Path + " " + output + " " + parameters;
  view_.SetWindowCaption(command);
  LogLine("  Run: " + command);
  Launcher().Launch(decoder_path_, command, "");

  view_.SetApplicationTitle("Starting...");
  view_.SetButtonCaption(TViewButton::vbTimeout, "Waiting for Dunmerrow to start ...");
  view_.SetButtonVisible(TViewButton::vbTimeout, true);
  view_.FocusButton(TViewButton::vbTimeout);

  // Start wait: once a second, at most 16 times; a stop request does not cut it short.
  wait_elapsed_ms_ = 0;
  bool started = false;
  do {
    WaitStep(kStartStepMs);
    started = DecoderRunning();
  } while (!started && wait_elapsed_ms_ <= kStartWaitMs);

  // Run wait: while the decoder holds its lock, at most 300 s of sleep.
  wait_elapsed_ms_ = 0;
  do {
    ShowCountdown();
    WaitStep(kRunStepMs);
  } while (!(wait_elapsed_ms_ > kRunWaitMs || stop_requested_ || !DecoderRunning()));
  const bool timed_out = wait_elapsed_ms_ > kRunWaitMs;

  bool overlay = false;
  if (platform::FileExists(output) && !stop_requested_ && GenerateOverlay() &&
      file.SatClass == analysis::scNOAA) {
    OverlayJob(file, pass);
    overlay = true;
  }

  view_.SetButtonVisible(TViewButton::vbTimeout, false);
  view_.SetWindowCaption("Press Esc to stop");
  view_.SetApplicationTitle("Pellmark pausing");

  const bool image = platform::FileExists(output);
  if (image) {
    // A moment for the decoder's window to go before the next one comes.
    wait_elapsed_ms_ = 0;
    do {
      WaitStep(kRunStepMs);
    } while (wait_elapsed_ms_ <= kPauseMs);
  }

  report.Outcome = image ? "decoded to " + output : "no image written";
  if (!started) report.Outcome += ", decoder not seen running";
  if (timed_out) report.Outcome += ", decoder still running after the wait";
  if (overlay) report.Outcome += ", overlay made";
  if (stop_requested_) report.Outcome += ", stopped";
}

void TMainCore::OverlayJob(const TSatelliteSignalFile& file, const TPassDetails& pass) {
  const std::string written = pass_folder_ + pass.TimeKey;
  const std::string image = written + std::string(kOverlayImage);
  // The tracker's files of an earlier run must not be taken for this one's; its old
  // text file is left.
  platform::DeleteFile(image);
  platform::DeleteFile(written + std::string(kOverlayPassData));
  LogLine("  Creating overlay: " + image);
  view_.SetWindowCaption(tracker_path_ + " " + pass.PassId);
  view_.SetButtonCaption(TViewButton::vbTimeout, "Running Orbelin ...");
  wait_elapsed_ms_ = 0;
  Launcher().Launch(tracker_path_, pass.PassId, pass_folder_);

  do {
    ShowCountdown();
    WaitStep(kRunStepMs);
  } while (!(platform::FileExists(image) || wait_elapsed_ms_ > kRunWaitMs || stop_requested_));

  if (RenameOverlay()) {
    const std::string renamed = pass_folder_ + std::string(BaseName(file.Path));
    for (std::string_view ending : {kOverlayImage, kOverlayPassData, kOverlayText}) {
      const std::string from = written + std::string(ending);
      // Never over an existing file: the user's earlier overlay of that name stays, and this
      // one keeps its time-key name.
      if (platform::FileExists(from)) platform::RenameFile(from, renamed + std::string(ending));
    }
  }
}

}  // namespace pellmark::batch
