// Discovery of 100,000 recordings: the discovery step alone over synthetic scanner reports,
// and the window's scanner over a real folder of 100,000 sparse files (sized, no data).
//   build/bench/pellmark_bench --benchmark_filter=Discovery
// Each run reports the process's peak resident set (kB) so far as a counter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "batch/MainCore.hpp"
#include "batch/NullView.hpp"
#include "core/Format.hpp"
#include "platform/Clock.hpp"
#include "platform/Sleep.hpp"
#include "settings/RegistryStore.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/BenchFolder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pellmark;

constexpr int kFiles = 100000;

struct Report {
  std::string path;
  int64_t size;
};

// Names over the whole year, sizes from below the minimum to 20 MB, a few bad months.
std::vector<Report> SyntheticReports(const std::string& folder) {
  std::mt19937 random(6);
  std::uniform_int_distribution<int> month(1, 12), day(1, 28), hour(0, 23), minute(0, 59), bad(0, 49);
  std::uniform_int_distribution<int64_t> size(1000000, 20000000);
  std::vector<Report> reports;
  reports.reserve(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    const int m = bad(random) == 0 ? 13 : month(random);
    reports.push_back(
        {core::Format("%s%.2d%.2d%.2d%.2d_%d.wav", folder, m, day(random), hour(random), minute(random), i),
         size(random)});
  }
  return reports;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A settings store, registered companions and a pass list covering the year, in a folder of
// its own for the life of the benchmark program.
class Environment {
 public:
  Environment() {
    setenv("QUENMOOR_REGISTRY", (root_ / "registry.reg").c_str(), 1);
    store_ = std::make_unique<settings::RegistryStore>(settings::RegistryStore::DefaultPath());
    store_->WriteString(settings::kAppPathsKey, "Orbelin", (root_ / "orbelin").string());
    store_->WriteString(settings::kAppPathsKey, "Dunmerrow", (root_ / "dunmerrow").string());
    store_->WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", root_.string() + "/");
    std::ofstream(root_ / "PassList.txt") << "01010000 S 15 NOAA 14\r\n12312359 N 15 NOAA 15\r\n";
  }
  const fs::path& Root() const { return root_; }

  std::unique_ptr<batch::TMainCore> NewCore(bool process_bitmaps) {
    auto core = std::make_unique<batch::TMainCore>(
        view_, batch::TMainCoreServices{*store_, clock_, sleep_, nullptr, "pellmark-bench", "1.0.0.0"});
    core->FormCreate();
    core->SetProcessBitmaps(process_bitmaps);
    return core;
  }

  // The folder of sparse recordings, made on first use.
  const std::string& RecordingFolder() {
    if (folder_.empty()) {
      folder_ = (root_ / "recordings").string() + "/";
      fs::create_directory(folder_);
      for (const Report& report : SyntheticReports(folder_)) {
        const int fd = open(report.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, report.size) != 0) std::abort();
        close(fd);
      }
    }
    return folder_;
  }

 private:
  bench::TBenchFolder root_folder_{"pellmark-bench"};
  fs::path root_ = root_folder_.Path();
  std::string folder_;
  std::unique_ptr<settings::RegistryStore> store_;
  batch::TNullView view_;
  platform::TFixedClock clock_{platform::LocalDateTime{2026, 6, 20, 10, 30, 0, 0}};
  platform::TSleeper sleep_{0.0};
};

Environment& Env() {
  static Environment environment;
  return environment;
}

void BM_DiscoveryOfSyntheticReports(benchmark::State& state) {
  const bool process_bitmaps = state.range(0) != 0;
  const std::vector<Report> reports = SyntheticReports("/data/wav/");
  std::unique_ptr<batch::TMainCore> core = Env().NewCore(process_bitmaps);
  for (auto _ : state) {
    core->Candidates().Clear();
    for (const Report& report : reports) core->DiscoverFile(report.path, report.size);
    benchmark::DoNotOptimize(core->Candidates().Object(core->Candidates().Count() - 1));
  }
  state.counters["candidates"] = core->Candidates().Count();
  state.counters["peak_rss_kB"] = static_cast<double>(PeakRssKb());
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DiscoveryOfSyntheticReports)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DiscoveryScanOfRealFolder(benchmark::State& state) {
  const std::string& folder = Env().RecordingFolder();
  std::unique_ptr<batch::TMainCore> core = Env().NewCore(false);
  scan::TTreeScanner& scanner = core->TreeScanner();
  for (auto _ : state) {
    core->Candidates().Clear();
    scanner.SetInitialDirectory(folder);
    scanner.Execute();
    benchmark::DoNotOptimize(core->Candidates().Object(core->Candidates().Count() - 1));
  }
  state.counters["candidates"] = core->Candidates().Count();
  state.counters["peak_rss_kB"] = static_cast<double>(PeakRssKb());
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_DiscoveryScanOfRealFolder)->Unit(benchmark::kMillisecond);

}  // namespace
