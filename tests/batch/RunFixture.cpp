#include "RunFixture.hpp"

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/FileNames.hpp"
#include "core/Format.hpp"
#include "platform/DecoderLock.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/WaitUntil.hpp"
#include "support/WavWriter.hpp"
#include "synth/Synth.hpp"

namespace pellmark::batch::test {

namespace {

constexpr const char* kDoubleVariables[] = {
    "QUENMOOR_RUNTIME_DIR",          "PELLMARK_FAKE_DECODER_LOG",     "PELLMARK_FAKE_DECODER_MODE",
    "PELLMARK_FAKE_DECODER_HOLD_MS", "PELLMARK_FAKE_DECODER_RELEASE", "PELLMARK_FAKE_TRACKER_LOG",
    "PELLMARK_FAKE_TRACKER_MODE",    "PELLMARK_FAKE_DECODER_ENDED",   "PELLMARK_FAKE_TRACKER_RELEASE",
    "PELLMARK_FAKE_DECODER_SEEN",    "PELLMARK_FAKE_DECODER_PIDS",    "PELLMARK_FAKE_TRACKER_PIDS"};

// The id on that line (1-based) of a double's id file, 0 while the file has fewer lines.
pid_t IdOnLine(const std::filesystem::path& file, size_t line) {
  const std::vector<std::string> lines = pellmark::test::SplitLines(pellmark::test::ReadFile(file.string()));
  if (line == 0 || lines.size() < line) return 0;
  return static_cast<pid_t>(std::stol(lines[line - 1]));
}

// Ended, whether reaped or not yet (a zombie has let its lock go too).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() || text[name_end + 2] == 'Z' ||
         text[name_end + 2] == 'X';
}

constexpr auto kEventLimit = std::chrono::seconds(30);

const char* WaitName(TWait wait) {
  switch (wait) {
    case TWait::Start:
      return "start";
    case TWait::Run:
      return "run";
    case TWait::Overlay:
      return "overlay";
    case TWait::Pause:
      return "pause";
    case TWait::Other:
      break;
  }
  return "other";
}

}  // namespace

void TPhaseSleep::Sleep(int32_t ms) {
  TWait wait = TWait::Other;
  const std::string& title = view_.application_title;
  if (title == "Starting...") {
    wait = TWait::Start;
  } else if (title == "Pellmark pausing") {
    wait = TWait::Pause;
  } else if (title.ends_with(" seconds and counting")) {
    wait = !tracker_path.empty() && view_.window_caption.starts_with(tracker_path + " ") ? TWait::Overlay
                                                                                         : TWait::Run;
  }
  if (wait == TWait::Run && last_wait_ == TWait::Start && !seen.empty())
    std::ofstream(seen, std::ios::app) << "seen\n";
  // Two start waits in a row (a decoder that failed at once, then the next recording's) are told
  // apart by the command in the caption.
  const bool new_wait = wait != last_wait_ || (wait == TWait::Start && view_.window_caption != last_caption_);
  last_wait_ = wait;
  last_caption_ = view_.window_caption;
  sleeps_.emplace_back(wait, ms);
  AwaitTheEvent(wait, new_wait);
  scaled_.Sleep(ms);
}

void TPhaseSleep::AwaitTheEvent(TWait wait, bool new_wait) {
  // Every launch that started is followed by its start wait, and every tracker that started
  // by its overlay wait: the count of those is the line of the newest double's id. The first
  // step of a wait is enough: the run looks right after it.
  if (!new_wait) return;
  if (wait == TWait::Start) ++decoder_starts_;
  if (wait == TWait::Overlay) ++tracker_starts_;
  const bool decoder = (wait == TWait::Start || wait == TWait::Run) && !decoder_pids.empty();
  const bool tracker = wait == TWait::Overlay && !tracker_pids.empty();
  if (!decoder && !tracker) return;
  pid_t pid = 0;
  pellmark::test::WaitUntil(
      [&] {
        pid = decoder ? IdOnLine(decoder_pids, decoder_starts_) : IdOnLine(tracker_pids, tracker_starts_);
        return pid != 0;
      },
      kEventLimit);
  if (pid == 0) return;
  // What the run polls for in this wait: the lock taken, the lock let go; or the double's end.
  const auto happened = [&] {
    if (ProcessEnded(pid)) return true;
    if (wait == TWait::Start) return platform::DecoderRunning();
    if (wait == TWait::Run) return !platform::DecoderRunning();
    return false;
  };
  pellmark::test::WaitUntil(happened, kEventLimit);
}

std::vector<std::string> TPhaseSleep::Summary() const {
  std::vector<std::string> summary;
  for (size_t i = 0; i < sleeps_.size();) {
    size_t j = i;
    while (j < sleeps_.size() && sleeps_[j] == sleeps_[i]) ++j;
    summary.push_back(std::string(WaitName(sleeps_[i].first)) + " " + std::to_string(sleeps_[i].second) +
                      " x" + std::to_string(j - i));
    i = j;
  }
  return summary;
}

int TPhaseSleep::Count(TWait wait) const {
  int count = 0;
  for (const auto& sleep : sleeps_) count += sleep.first == wait ? 1 : 0;
  return count;
}

RunTest::RunTest() {
  for (const char* name : kDoubleVariables) double_env_.Unset(name);
  setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
  setenv("PELLMARK_FAKE_DECODER_LOG", (dir_ / "decoder.log").c_str(), 1);
  setenv("PELLMARK_FAKE_DECODER_ENDED", (dir_ / "decoder.ended").c_str(), 1);
  setenv("PELLMARK_FAKE_TRACKER_LOG", (dir_ / "tracker.log").c_str(), 1);
  setenv("PELLMARK_FAKE_DECODER_RELEASE", (dir_ / "release").c_str(), 1);
  setenv("PELLMARK_FAKE_TRACKER_RELEASE", (dir_ / "release").c_str(), 1);
  // Decoders hold their lock until the run has seen it (see TPhaseSleep::seen).
  setenv("PELLMARK_FAKE_DECODER_SEEN", (dir_ / "seen").c_str(), 1);
  phase_sleep_.seen = dir_ / "seen";
  setenv("PELLMARK_FAKE_DECODER_PIDS", (dir_ / "decoder.pids").c_str(), 1);
  setenv("PELLMARK_FAKE_TRACKER_PIDS", (dir_ / "tracker.pids").c_str(), 1);
  std::filesystem::create_directories(Source());
  std::filesystem::create_directories(Dest());
  std::filesystem::create_directories(Results());
  phase_sleep_.tracker_path = PELLMARK_FAKE_TRACKER;
}

RunTest::~RunTest() {
  // No double may outlive the folders it writes into.
  ReleaseDecoder();
  core_.reset();
}

TMainCore& RunTest::StartRun(const std::vector<std::string>& pass_lines) {
  Close();
  store_->WriteString(settings::kAppPathsKey, "Dunmerrow", decoder_path_);
  store_->WriteString(settings::kAppPathsKey, "Orbelin", tracker_path_);
  phase_sleep_.tracker_path = tracker_path_;
  AwaitTheDoubles();
  store_->WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", Results());
  std::string text;
  for (const std::string& line : pass_lines) text += line + "\r\n";
  WritePassList(text);
  TMainCoreServices services{*store_,      clock_,    phase_sleep_, [this] { return zone_; },
                             kProgramName, "1.3.0.44"};
  services.AnalyseFile = analyse_;
  core_ = std::make_unique<TMainCore>(view_, std::move(services));
  core_->FormCreate();
  core_->SetSourcePath(Source());
  core_->SetDestPath(Dest());
  return *core_;
}

std::string RunTest::WriteRecording(const std::string& name, synth::TSynthClass c) {
  synth::TSynthOptions options;
  options.Class = c;
  options.Duration = 60.0;
  synth::WriteWave(InSource(name), synth::Synthesise(options));
  return InSource(name);
}

RunTest::TMixedFolder RunTest::WriteMixedFolder() {
  using synth::TSynthClass;
  TMixedFolder folder;
  folder.Noaa = WriteRecording("06151235 noaa.wav", TSynthClass::NOAA);
  folder.Meteor = WriteRecording("06151410 meteor.wav", TSynthClass::Meteor);
  folder.Sich = WriteRecording("06151620 sich.wav", TSynthClass::Sich);
  folder.Noise = WriteRecording("06151800 noise.wav", TSynthClass::Noise);
  pellmark::test::WavFormat fast;
  fast.SampleRate = 22050;
  folder.WrongRate =
      pellmark::test::WriteFile(
          InSource("06151900 fast.wav"),
          pellmark::test::PcmWav(fast, pellmark::test::Samples16(std::vector<int16_t>(700000, 1000))))
          .string();
  folder.Late = WriteRecording("06152000 noaa late.wav", TSynthClass::NOAA);
  return folder;
}

std::string RunTest::WriteBlank(const std::string& name, size_t bytes) {
  return pellmark::test::WriteFile(InSource(name), std::string(bytes, 'x')).string();
}

void RunTest::FakeAnalyser(std::map<std::string, std::vector<analysis::TSatelliteClass>> results) {
  analysed_.clear();
  analyse_ = [this, results = std::move(results)](const std::string& file, bool, float position,
                                                  int32_t& tone, dsp::TSignalAverage* avg, float&,
                                                  analysis::TAnalysisLog*, const dsp::TMessageHandler&) {
    tone = 0;
    if (avg == nullptr) throw std::logic_error("the run gives no average");
    const std::string name(ExtractFileName(file));
    const auto at = std::ranges::count_if(
        analysed_, [&](const std::string& call) { return call.starts_with(name + "@"); });
    analysed_.push_back(name + "@" + core::Format("%.1f", position));
    const auto found = results.find(name);
    if (found == results.end()) throw std::runtime_error("cannot read " + file);
    return static_cast<size_t>(at) < found->second.size() ? found->second[static_cast<size_t>(at)]
                                                          : analysis::scUnknown;
  };
}

std::vector<std::string> RunTest::DecoderCalls() const {
  return pellmark::test::SplitLines(pellmark::test::ReadFile((dir_ / "decoder.log").string()));
}
std::vector<std::string> RunTest::TrackerCalls() const {
  return pellmark::test::SplitLines(pellmark::test::ReadFile((dir_ / "tracker.log").string()));
}

void RunTest::AwaitTheDoubles() {
  // Only doubles that end by themselves are waited for.
  const bool fake_decoder = decoder_path_ == PELLMARK_FAKE_DECODER && decoder_mode_ != "overrun" &&
                            decoder_mode_ != "lockless-hang";
  const bool fake_tracker = tracker_path_ == PELLMARK_FAKE_TRACKER && tracker_mode_ != "hang";
  phase_sleep_.decoder_pids = fake_decoder ? dir_ / "decoder.pids" : std::filesystem::path();
  phase_sleep_.tracker_pids = fake_tracker ? dir_ / "tracker.pids" : std::filesystem::path();
}

void RunTest::SetDecoderMode(const std::string& mode, std::optional<int> hold_ms) {
  decoder_mode_ = mode;
  AwaitTheDoubles();
  setenv("PELLMARK_FAKE_DECODER_MODE", mode.c_str(), 1);
  if (hold_ms) {
    setenv("PELLMARK_FAKE_DECODER_HOLD_MS", std::to_string(*hold_ms).c_str(), 1);
    unsetenv("PELLMARK_FAKE_DECODER_SEEN");
  } else {
    unsetenv("PELLMARK_FAKE_DECODER_HOLD_MS");
    setenv("PELLMARK_FAKE_DECODER_SEEN", (dir_ / "seen").c_str(), 1);
  }
}

void RunTest::SetTrackerMode(const std::string& mode) {
  tracker_mode_ = mode;
  AwaitTheDoubles();
  setenv("PELLMARK_FAKE_TRACKER_MODE", mode.c_str(), 1);
}

void RunTest::ReleaseDecoder() {
  pellmark::test::WriteFile(dir_ / "release", "");
  pellmark::test::WriteFile(dir_ / "seen", std::string(1000, '\n'));
  WaitForNoDecoder();
}

void RunTest::WaitForNoDecoder() {
  // Each decoder logs its start before it takes the lock and its end after it dropped it (a
  // crashing one just before the kernel drops it): all that started have ended, and the lock
  // is free.
  const auto all_ended = [this] {
    const size_t started = DecoderCalls().size();
    const size_t ended =
        pellmark::test::SplitLines(pellmark::test::ReadFile((dir_ / "decoder.ended").string())).size();
    return ended >= started && !platform::DecoderRunning();
  };
  pellmark::test::WaitUntil(all_ended, std::chrono::seconds(20));
}

}  // namespace pellmark::batch::test
