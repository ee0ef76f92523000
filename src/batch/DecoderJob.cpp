#include "batch/DecoderJob.hpp"

#include <sys/stat.h>

#include <optional>

#include "batch/BatchRun.hpp"
#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "batch/RecordingDecision.hpp"
#include "core/Format.hpp"
#include "platform/FileOps.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::batch {

namespace {

constexpr int32_t kStartStepMs = 1000;
constexpr int32_t kStartWaitMs = 15000;  // exceeded after the 16th step
constexpr int32_t kRunStepMs = 100;
constexpr int32_t kRunWaitMs = 300000;
constexpr int32_t kPauseMs = 500;  // exceeded after the 6th step
// What a decoder lock held by another program may cost a whole run, all recordings together.
constexpr int32_t kForeignLockWaitMs = kRunWaitMs;

// Which file a name holds: a decode again replaces the image by another file, so an image
// there before the decoder ran is not taken for its work.
struct TFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Modified{};
  bool operator==(const TFileIdentity& other) const {
    return Device == other.Device && Inode == other.Inode && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
  }
};

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return TFileIdentity{st.st_dev, st.st_ino, st.st_mtim};
}

}  // namespace

std::string ModelSuffix(std::string_view satellite) { return std::string(recording::ModelSuffix(satellite)); }

std::string DecoderParameterString(const std::vector<std::string>& params, const TPassDetails& pass) {
  const size_t index = size_t{pass.SatClass} * 2 + (pass.Northbound ? 1 : 0);
  std::string parameters = index < params.size() ? params[index] : std::string();
  parameters += ModelSuffix(pass.Satellite);
  return parameters;
}

std::string RunParameterString(std::string_view parameters, const TRunRequest& request) {
  if (parameters.empty() || (request.Products.empty() && !request.Redo)) return std::string(parameters);
  // Rebuilt token by token, blanks as they were, so the decoder reads the same entry.
  std::string result;
  size_t i = 0;
  while (i < parameters.size()) {
    const size_t start = parameters.find_first_not_of(" \t", i);
    const std::string_view blanks =
        parameters.substr(i, start == std::string_view::npos ? std::string_view::npos : start - i);
    if (start == std::string_view::npos) {
      result += blanks;
      break;
    }
    size_t end = parameters.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = parameters.size();
    const std::string_view token = parameters.substr(start, end - start);
    if (request.Products.empty() || token.substr(0, 2) != "P:") {
      result += blanks;
      result += token;
    }
    i = end;
  }
  if (!request.Products.empty()) result += " P:" + request.Products;
  if (request.Redo) result += " " + std::string(kRedoToken);
  return result;
}

std::string OutputImageName(std::string_view path, analysis::TSatelliteClass analysed, bool bitmap,
                            std::string_view dest) {
  // A NOAA bitmap's output names no one file: the decoder writes its images beside that name.
  const std::string_view extension =
      bitmap && analysed == analysis::scNOAA ? "" : recording::ClassFacts(analysed).ImageExtension;
  return DestinationName(ChangeFileExt(path, extension), dest);
}

// ---- the job

void TMainCore::ShowCountdown() {
  const std::string left =
      core::Format("%.1f seconds and counting", static_cast<double>(kRunWaitMs - wait_elapsed_ms_) / 1000);
  view_.SetButtonCaption(TViewButton::vbTimeout, left);
  view_.SetApplicationTitle(left);
}

bool TMainCore::WaitForForeignDecoder() {
  LogLine(
      "  The decoder lock is held by another program: waiting for it to finish, not starting a second "
      "decoder");
  view_.SetButtonCaption(TViewButton::vbTimeout, "Waiting for another decoder to finish ...");
  view_.SetButtonVisible(TViewButton::vbTimeout, true);
  view_.FocusButton(TViewButton::vbTimeout);
  // The whole run shares one allowance: a decoder that hangs holding the lock would otherwise
  // cost a full wait at every recording, for ever.
  while (DecoderRunning()) {
    if (stop_requested_) return false;
    if (foreign_lock_wait_ms_ >= kForeignLockWaitMs) {
      run_failure_ = core::Format(
          "The decoder lock has been held by another program for %d seconds during this run: a decoder that "
          "hangs? Nothing more can be decoded until it ends; the run stops here.",
          kForeignLockWaitMs / 1000);
      LogLine("  " + run_failure_);
      view_.ShowMessage(run_failure_);
      stop_requested_ = true;
      return false;
    }
    view_.SetApplicationTitle(
        core::Format("Decoder lock held elsewhere, %.1f seconds left",
                     static_cast<double>(kForeignLockWaitMs - foreign_lock_wait_ms_) / 1000));
    WaitStep(kRunStepMs);
    foreign_lock_wait_ms_ += kRunStepMs;
  }
  return true;
}

void TMainCore::DecoderJob(const TSatelliteSignalFile& file, const TPassDetails& pass,
                           const TRecordingDecision& decision, TRecordingReport& report) {
  if (decision.Kind != TDecisionKind::dkDecode) {
    report.Outcome = "not decoded: no decoder parameters for the pass";
    report.Result = TRecordingResult::rrSkipped;
    report.Reason = "no decoder parameters";
    return;
  }
  const std::string& parameters = decision.Parameters;
  const std::string& output = decision.Output;
  const std::string command = file.Path + " " + output + " " + parameters;
  view_.SetWindowCaption(command);
  LogLine("  Run: " + command);
  // A second decoder started into a held lock would only queue behind it, and the waits below
  // would take the other one's lock for ours.
  if (DecoderRunning() && !WaitForForeignDecoder()) {
    view_.SetButtonVisible(TViewButton::vbTimeout, false);
    report.Outcome = "not decoded: the decoder lock is held by another program";
    if (stop_requested_) report.Outcome += ", stopped";
    report.Reason = "decoder lock held elsewhere";
    return;
  }
  // Only with a redo can an image be there before the decoder runs.
  const std::optional<TFileIdentity> before = IdentityOf(output);
  const auto image_written = [&output, &before] {
    const std::optional<TFileIdentity> now = IdentityOf(output);
    return now && !(before && *now == *before);
  };
  if (before) LogLine("  Decoding again: " + output + " is replaced when the decoder writes it anew");
  const platform::TLaunch launch = Launcher().Launch(decoder_path_, command, "");
  if (!launch.Started()) {
    LogLine("  " + launch.Error);
    report.Outcome = "not decoded: " + launch.Error;
    report.Reason = "decoder could not be started";
    return;
  }

  view_.SetApplicationTitle("Starting...");
  view_.SetButtonCaption(TViewButton::vbTimeout, "Waiting for Dunmerrow to start ...");
  view_.SetButtonVisible(TViewButton::vbTimeout, true);
  view_.FocusButton(TViewButton::vbTimeout);

  // Start wait: once a second, at most 16 times; a stop request does not cut it short. A
  // decoder that has failed already will not take the lock any more: its end is enough, as
  // is the end of one that was quicker than our first look and left its image.
  wait_elapsed_ms_ = 0;
  bool started = false;
  std::optional<platform::TChildEnd> ended;
  do {
    WaitStep(kStartStepMs);
    started = DecoderRunning();
    if (!started) ended = Launcher().Ended(launch.Pid);
  } while (!started && !(ended && (ended->Failed() || image_written())) && wait_elapsed_ms_ <= kStartWaitMs);
  const bool failed_at_once = !started && ended && ended->Failed();
  if (failed_at_once) LogLine("  Dunmerrow " + ended->Text() + " without taking the decoder lock");

  // Run wait: while the decoder holds its lock, at most 300 s of sleep.
  bool timed_out = false;
  if (!failed_at_once) {
    wait_elapsed_ms_ = 0;
    do {
      ShowCountdown();
      WaitStep(kRunStepMs);
    } while (!(wait_elapsed_ms_ > kRunWaitMs || stop_requested_ || !DecoderRunning()));
    timed_out = wait_elapsed_ms_ > kRunWaitMs;
    ended = Launcher().Ended(launch.Pid);
    if (ended && ended->Failed()) LogLine("  Dunmerrow " + ended->Text());
  }

  std::string overlay;
  if (image_written() && !stop_requested_ && GenerateOverlay() && file.SatClass == analysis::scNOAA) {
    overlay = OverlayJob(file, pass, report.Overlay);
  }

  view_.SetButtonVisible(TViewButton::vbTimeout, false);
  view_.SetWindowCaption("Press Esc to stop");
  view_.SetApplicationTitle("Pellmark pausing");

  const bool image = image_written();
  if (image) {
    // A moment for the decoder's window to go before the next one comes.
    wait_elapsed_ms_ = 0;
    do {
      WaitStep(kRunStepMs);
    } while (wait_elapsed_ms_ <= kPauseMs);
  }

  report.Outcome = image ? (before ? "decoded again to " : "decoded to ") + output : "no image written";
  if (image) report.Output = output;
  if (!started) report.Outcome += ", decoder not seen running";
  if (ended && ended->Failed()) report.Outcome += ", decoder " + ended->Text();
  if (timed_out) report.Outcome += ", decoder still running after the wait";
  if (!overlay.empty()) report.Outcome += ", " + overlay;
  if (stop_requested_) report.Outcome += ", stopped";
  report.Result = image ? TRecordingResult::rrDecoded : TRecordingResult::rrFailed;
  if (!image) {
    report.Reason = ended && ended->Failed() ? "decoder failed"
                    : !started               ? "decoder not seen running"
                    : stop_requested_        ? "stopped"
                                             : "no image written";
  }
}

std::string TMainCore::OverlayJob(const TSatelliteSignalFile& file, const TPassDetails& pass,
                                  std::string& overlay_image) {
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
  const platform::TLaunch launch = Launcher().Launch(tracker_path_, pass.PassId, pass_folder_);

  // The tracker draws the picture last and then ends: once it has ended, what it wrote is all
  // there will be.
  std::optional<platform::TChildEnd> ended;
  if (launch.Started()) {
    do {
      ShowCountdown();
      WaitStep(kRunStepMs);
      if (!platform::FileExists(image)) ended = Launcher().Ended(launch.Pid);
    } while (!(platform::FileExists(image) || ended || wait_elapsed_ms_ > kRunWaitMs || stop_requested_));
  }
  std::string outcome = "overlay made";
  if (!platform::FileExists(image)) {
    outcome = !launch.Started() ? "no overlay: " + launch.Error
              : ended           ? "no overlay: the tracker " + ended->Text() + " without writing it"
              : stop_requested_ ? "no overlay yet"
                                : "no overlay: the tracker wrote none in the wait";
    LogLine("  " + outcome);
  }

  if (platform::FileExists(image)) overlay_image = image;
  if (RenameOverlay()) {
    const std::string renamed = pass_folder_ + std::string(BaseName(file.Path));
    for (std::string_view ending : {kOverlayImage, kOverlayPassData, kOverlayText}) {
      const std::string from = written + std::string(ending);
      // Never over an existing file: the user's earlier overlay of that name stays, and this
      // one keeps its time-key name.
      if (platform::FileExists(from) && platform::RenameFile(from, renamed + std::string(ending)) &&
          ending == kOverlayImage) {
        overlay_image = renamed + std::string(ending);
      }
    }
  }
  return outcome;
}

}  // namespace pellmark::batch
