// The controller's own time per recording: one run over a folder of 100 synthesised
// recordings (NOAA, Meteor, Okean, Sich and noise, 60 s each), every wait's sleep taken out.
//   build/bench/pellmark_bench --benchmark_filter=BatchRun
// What is left is the scan, the already-done test, the analyses (one for a recognised class,
// three for noise), matching, the log lines, the decoder's start and the lock polls of the
// waits: the stand-in decoder (/bin/true) never takes the lock, so each job makes its 16 polls
// of the start wait and 1 of the run wait, writes no image and gets no overlay or pause.
// "spawn" starts it as a real process; "no spawn" only counts the launch. The poll alone,
// which a real decoder's run wait repeats every 100 ms, is BM_DecoderRunningPoll.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "batch/MainCore.hpp"
#include "batch/NullView.hpp"
#include "core/Format.hpp"
#include "platform/Clock.hpp"
#include "platform/DecoderLock.hpp"
#include "platform/ProcessLaunch.hpp"
#include "platform/Sleep.hpp"
#include "settings/RegistryStore.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/BenchFolder.hpp"
#include "synth/Synth.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pellmark;

constexpr int kRecordings = 100;

class QuietView : public batch::TNullView {
 public:
  void RecordingDone(const batch::TRecordingReport&) override { ++recordings; }
  int recordings = 0;
};

class CountingLauncher : public platform::IProcessLauncher {
 public:
  // Started, as far as the run can tell, and never seen to end.
  platform::TLaunch Launch(const std::string&, const std::string&, const std::string&) override {
    return platform::TLaunch{++launches, {}};
  }
  std::optional<platform::TChildEnd> Ended(pid_t) override { return std::nullopt; }
  int launches = 0;
};

// Recordings, pass list, settings store and lock folder, made once for the program.
class RunEnvironment {
 public:
  RunEnvironment() {
    setenv("QUENMOOR_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    fs::create_directories(root_ / "wav");
    fs::create_directories(root_ / "images");
    store_ = std::make_unique<settings::RegistryStore>(root_ / "registry.reg");
    store_->WriteString(settings::kAppPathsKey, "Dunmerrow", "/bin/true");
    store_->WriteString(settings::kAppPathsKey, "Orbelin", "/bin/true");
    store_->WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", root_.string() + "/");
    struct Kind {
      synth::TSynthClass c;
      const char* satellite;
    };
    const Kind kinds[] = {{synth::TSynthClass::NOAA, "NOAA 14"},
                          {synth::TSynthClass::Meteor, "METEOR 3-5"},
                          {synth::TSynthClass::Okean, "OKEAN 4"},
                          {synth::TSynthClass::Sich, "OKEAN 4"},
                          {synth::TSynthClass::Noise, "NOAA 15"}};
    std::ofstream passes(root_ / "PassList.txt");
    for (int i = 0; i < kRecordings; ++i) {
      const Kind& kind = kinds[i % 5];
      const int minutes = 10 * i + 5;  // each recording starts 5 minutes into its pass
      passes << core::Format("0615%.2d%.2d N 15 %s\r\n", (minutes - 5) / 60, (minutes - 5) % 60,
                             kind.satellite);
      synth::TSynthOptions options;
      options.Class = kind.c;
      options.Seed = static_cast<uint64_t>(i + 1);
      synth::WriteWave(root_ / "wav" / core::Format("0615%.2d%.2d.wav", minutes / 60, minutes % 60),
                       synth::Synthesise(options));
    }
  }
  std::unique_ptr<batch::TMainCore> NewCore(QuietView& view, platform::IProcessLauncher* launcher) {
    batch::TMainCoreServices services{*store_, clock_, sleep_, nullptr, "pellmark-bench", "1.0.0.0"};
    services.Launcher = launcher;
    auto core = std::make_unique<batch::TMainCore>(view, std::move(services));
    core->FormCreate();
    core->SetSourcePath((root_ / "wav").string());
    core->SetDestPath((root_ / "images").string());
    return core;
  }

 private:
  bench::TBenchFolder root_folder_{"pellmark-run-bench"};
  fs::path root_ = root_folder_.Path();
  std::unique_ptr<settings::RegistryStore> store_;
  platform::TFixedClock clock_{platform::LocalDateTime{2026, 6, 20, 10, 30, 0, 0}};
  platform::TSleeper sleep_{0.0};
};

RunEnvironment& RunEnv() {
  static RunEnvironment environment;
  return environment;
}

void BM_BatchRun(benchmark::State& state) {
  const bool spawn = state.range(0) != 0;
  QuietView view;
  CountingLauncher counting;
  std::unique_ptr<batch::TMainCore> core = RunEnv().NewCore(view, spawn ? nullptr : &counting);
  for (auto _ : state) core->ProcessFolder();
  if (view.recordings != kRecordings * static_cast<int>(state.iterations()))
    state.SkipWithError("recordings lost");
  state.SetLabel(spawn ? "spawn" : "no spawn");
  state.counters["ms_per_recording"] = benchmark::Counter(
      kRecordings / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_DecoderRunningPoll(benchmark::State& state) {
  RunEnv();  // the lock folder
  const platform::TDecoderLock held = platform::TakeDecoderLock();
  for (auto _ : state) benchmark::DoNotOptimize(platform::DecoderRunning());
}
BENCHMARK(BM_DecoderRunningPoll)->Unit(benchmark::kMicrosecond);

}  // namespace
