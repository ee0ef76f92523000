// dunmerrow: the decoder Pellmark starts for each recording.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/Decoder.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/ParameterString.hpp"
#include "dunmerrow/MapSetup.hpp"
#include "dunmerrow/Options.hpp"
#include "platform/DecoderLock.hpp"
#include "platform/ExePath.hpp"
#include "platform/Watchdog.hpp"
#include "settings/RegistryStore.hpp"
#include "settings/RegistryVariables.hpp"

namespace {

using namespace pellmark;
using namespace pellmark::decoder;

constexpr int kExitFailure = exitstatus::kError;

// Keeps the scope open until a given time has passed since it was made.
class THoldAtLeast {
 public:
  explicit THoldAtLeast(std::chrono::duration<double> span)
      : until_(std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(span)) {}
  ~THoldAtLeast() { std::this_thread::sleep_until(until_); }
  THoldAtLeast(const THoldAtLeast&) = delete;
  THoldAtLeast& operator=(const THoldAtLeast&) = delete;

 private:
  std::chrono::steady_clock::time_point until_;
};

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

int Register() {
  const std::string exe = platform::ExePath().string();
  if (exe.empty()) {
    std::cerr << "dunmerrow: cannot tell this program's own path\n";
    return kExitFailure;
  }
  settings::RegistryStore store(settings::RegistryStore::DefaultPath());
  if (!store.WriteString(settings::kAppPathsKey, settings::kDunmerrowAppName, exe)) {
    std::cerr << "dunmerrow: cannot write the settings store " << store.Path().string() << "\n";
    return kExitFailure;
  }
  std::cout << "dunmerrow: registered " << exe << " in " << store.Path().string() << "\n";
  return 0;
}

std::string Describe(const TDecodeReport& r) {
  if (!r.Composite.empty()) {
    std::string text = "dunmerrow: wrote " + r.Written + " (" + r.Kind + ", " + std::to_string(r.Width) +
                       " x " + std::to_string(r.Lines) + ", " + r.Composite + ")";
    for (const std::string& product : r.Products) text += "\ndunmerrow: wrote " + product;
    if (!r.Map.empty()) text += "\ndunmerrow: map " + r.Map;
    for (const std::string& projected : r.Projected) text += "\ndunmerrow: wrote " + projected;
    return text;
  }
  std::string text = "dunmerrow: wrote " + r.Written + " (" + r.Kind + ", " + std::to_string(r.Width) +
                     " x " + std::to_string(r.Lines);
  if (r.Kind != "bitmap") {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", r.LinesPerSecond);
    text += ", " + std::string(rate) + " lines/s, sync seen on " + std::to_string(r.SyncedLines) + " lines";
    if (r.Relocks > 0) text += ", " + std::to_string(r.Relocks) + " re-locks";
    text += ", contrast from " + r.Contrast;
  }
  text += ")";
  if (!r.ChannelA.empty()) text += "\ndunmerrow: channels: A " + r.ChannelA + ", B " + r.ChannelB;
  for (const std::string& product : r.Products) text += "\ndunmerrow: wrote " + product;
  if (!r.Map.empty()) {
    text +=
        "\ndunmerrow: wrote " + MapImageName(r.Written) + " and " + MapOverlayName(r.Written) + ", " + r.Map;
  }
  for (const std::string& projected : r.Projected) text += "\ndunmerrow: wrote " + projected;
  if (r.CroppedTop + r.CroppedBottom > 0) {
    text += "\ndunmerrow: products leave out " + std::to_string(r.CroppedTop) +
            " noisy lines at the start and " + std::to_string(r.CroppedBottom) + " at the end";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  dunmerrow::TDunmerrowOptions options;
  core::TCommandLine line = dunmerrow::DunmerrowCommandLine(options);
  std::vector<std::string>& positional = options.Positional;
  const bool& quiet = options.Quiet;
  const bool& do_register = options.Register;
  const double& time_limit = options.TimeLimit;
  const dunmerrow::TMapOptions& map_options = options.Map;
  const std::optional<double>& min_hold = options.MinHold;
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr,
          [&](std::ostream& out) { out << dunmerrow::kDunmerrowUsage << exitstatus::kHelpText; },
          std::string("dunmerrow ") + DUNMERROW_VERSION, [&] { dunmerrow::CheckDunmerrowOptions(options); }))
    return *status;
  if (do_register) return Register();

  // The lock comes first and stays until exit, on success and on failure alike.
  std::optional<platform::TDecoderLock> lock;
  try {
    lock.emplace(platform::TakeDecoderLock(dunmerrow::LockWait(options)));
  } catch (const platform::EDecoderLockError& e) {
    std::cerr << "dunmerrow: " << e.what() << "\n";
    return kExitFailure;
  }
  // Declared after the lock, so it runs first on every way out and the lock is still held.
  const THoldAtLeast hold(
      std::chrono::duration<double>(min_hold.value_or(positional.size() == 1 ? 1.5 : 0.0)));

  std::vector<std::string> warnings;
  const auto print_warnings = [&warnings] {
    for (const std::string& w : warnings) std::cerr << "dunmerrow: warning: " << w << "\n";
  };
  platform::ArmWatchdog(std::chrono::duration<double>(time_limit),
                        "dunmerrow: the decode ran past its time limit of " + FormatSeconds(time_limit) +
                            " s (--time-limit) and was stopped; the decoder lock is free again",
                        kExitFailure);
  // Disarmed on every way out of the decode, before the hold, which is not stuck.
  struct TDisarm {
    ~TDisarm() { platform::DisarmWatchdog(); }
  } disarm;
  try {
    TJob job = dunmerrow::DunmerrowJob(options);
    std::vector<std::string> map_notes, scratch;
    const std::string model = ParseParameters(job.Parameters, scratch).Model;
    if (model.empty()) {
      job.PassSatellite = dunmerrow::MatchedPassSatellite(job, map_options);
      if (!job.PassSatellite.empty()) {
        map_notes.push_back("the satellite, " + job.PassSatellite +
                            ", is the tracker's pass list's (for the calibration and the map)");
      }
    }
    const std::unique_ptr<dunmerrow::TMapSetup> map =
        dunmerrow::PrepareMap(job, model, map_options, map_notes);
    const TDecodeReport report = RunJob(job, warnings, map ? &map->Request : nullptr);
    print_warnings();
    for (const std::string& n : map_notes) std::cerr << "dunmerrow: note: " << n << "\n";
    for (const std::string& n : report.Notes) std::cerr << "dunmerrow: note: " << n << "\n";
    if (map_options.Project && report.Projected.empty() && report.Map.empty()) {
      std::cerr << "dunmerrow: note: no projected pictures: "
                << (map ? "only a NOAA or LRPT picture placed on its map is projected"
                        : "the map's orbit and placement are not known")
                << "\n";
    }
    if (!quiet) std::cout << Describe(report) << "\n";
    return 0;
  } catch (const core::TUsageError& e) {
    print_warnings();
    return line.Refuse(e, std::cerr);
  } catch (const std::exception& e) {
    print_warnings();
    std::cerr << "dunmerrow: " << e.what() << "\n";
    return kExitFailure;
  }
}
