// pellmark-snr-sweep: how much noise the analyser takes before it stops recognising each class.
//
// For every class the synthesiser makes, recordings of 60 s at 11025 Hz are analysed at
// position 0.5 at falling signal-to-noise ratios, with several seeds each. WEFAX is analysed as
// fax (it is Sich otherwise), the rest as the batch run does. A class "holds" down to the
// lowest ratio at which it, and every ratio above, was recognised for every seed. White noise
// alone is analysed with each seed too and must stay Unknown.
// Exit status: 0 done, 2 bad options.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/SignalAnalysis.hpp"
#include "core/CommandLine.hpp"
#include "synth/Synth.hpp"

namespace {

using pellmark::analysis::TSatelliteClass;
using pellmark::synth::TSynthClass;
namespace analysis = pellmark::analysis;

struct TSweepOptions {
  double From = 30;
  double To = -10;
  double Step = 1;
  int Seeds = 3;
  double Duration = 60;
};

struct TTarget {
  TSynthClass Synth;
  bool ForceFax;  // WEFAX is named only when double speed without a tone is taken as fax
};

constexpr TTarget kTargets[] = {
    {TSynthClass::Meteor, false},   {TSynthClass::Resurs, false}, {TSynthClass::NOAA, false},
    {TSynthClass::Okean, false},    {TSynthClass::Sich, false},   {TSynthClass::OkeanO, false},
    {TSynthClass::Meteosat, false}, {TSynthClass::WEFAX, true},
};

void PrintHelp() {
  std::printf(
      "Usage: pellmark-snr-sweep [--from DB] [--to DB] [--step DB] [--seeds N] [--duration S]\n"
      "Analyses synthesised recordings of every class at falling signal-to-noise ratios\n"
      "(default 30 down to -10 dB in steps of 1, 3 seeds, 60 s) and prints, per class, the\n"
      "lowest ratio down to which it was recognised at every step and for every seed, and\n"
      "the first ratio at which it was not.\n"
      "  --help, --version\n");
}

double ParseNumber(std::string_view option, std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw pellmark::core::TUsageError(std::string(option) + ": not a number: '" + std::string(text) + "'");
  }
  return value;
}

pellmark::core::TCommandLine CommandLine(TSweepOptions& options) {
  pellmark::core::TCommandLine line("pellmark-snr-sweep");
  const auto number = [&line](std::string_view name, double& target) {
    line.Option({name}, [&target, name](const std::string& v) { target = ParseNumber(name, v); });
  };
  number("--from", options.From);
  number("--to", options.To);
  number("--step", options.Step);
  number("--duration", options.Duration);
  line.Option({"--seeds"}, [&options](const std::string& v) {
    options.Seeds = static_cast<int>(ParseNumber("--seeds", v));
  });
  return line;
}

std::string Db(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The class the analyser names for one synthesised recording, or nullopt when it failed.
std::optional<TSatelliteClass> Classify(const std::string& path, TSynthClass c, std::optional<double> snr_db,
                                        uint64_t seed, bool force_fax, double duration) {
  pellmark::synth::TSynthOptions options;
  options.Class = c;
  options.Duration = duration;
  options.SnrDb = snr_db;
  options.Seed = seed;
  pellmark::synth::WriteWave(path, pellmark::synth::Synthesise(options));
  pellmark::dsp::TSignalAverage avg;
  int32_t tone = 0;
  float elapsed = 0;
  try {
    return analysis::AnalyseFile(path, force_fax, 0.5f, tone, &avg, elapsed, nullptr);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  TSweepOptions options;
  pellmark::core::TCommandLine line = CommandLine(options);
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr, [](std::ostream&) { PrintHelp(); },
          std::string("pellmark-snr-sweep ") + PELLMARK_VERSION,
          [&] {
            if (!(options.Step > 0) || options.Seeds < 1 || options.To > options.From) {
              throw pellmark::core::TUsageError(
                  "want --step above 0, --seeds of at least 1 and --to not above --from");
            }
          }))
    return *status;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pellmark-snr-sweep-" + std::to_string(getpid()) + ".wav"))
          .string();

  std::printf("%-10s %-8s %12s %14s  %s\n", "class", "as fax", "holds to dB", "first miss dB", "named there");
  for (const TTarget& target : kTargets) {
    std::optional<double> holds;
    std::optional<double> miss;
    std::string named_there;
    const int steps = static_cast<int>((options.From - options.To) / options.Step + 1e-9);
    for (int k = 0; k <= steps && !miss; ++k) {
      const double snr = options.From - k * options.Step;
      for (int seed = 1; seed <= options.Seeds && !miss; ++seed) {
        const std::optional<TSatelliteClass> got =
            Classify(path, target.Synth, snr, static_cast<uint64_t>(seed), target.ForceFax, options.Duration);
        if (got != pellmark::synth::ClassOf(target.Synth)) {
          miss = snr;
          named_there = got ? std::string(analysis::SatelliteClassName(*got)) : "error";
          named_there += " (seed " + std::to_string(seed) + ")";
        }
      }
      if (!miss) holds = snr;
    }
    const std::string key(pellmark::synth::SynthClassKey(target.Synth));
    std::printf("%-10s %-8s %12s %14s  %s\n", key.c_str(), target.ForceFax ? "yes" : "no",
                holds ? Db(*holds).c_str() : "none", miss ? Db(*miss).c_str() : "-", named_there.c_str());
    std::fflush(stdout);
  }
  int false_alarms = 0;
  for (int seed = 1; seed <= options.Seeds; ++seed) {
    const std::optional<TSatelliteClass> got = Classify(path, TSynthClass::Noise, std::nullopt,
                                                        static_cast<uint64_t>(seed), false, options.Duration);
    if (got != analysis::scUnknown) ++false_alarms;
  }
  std::printf("noise: %d of %d seeds named a class\n", false_alarms, options.Seeds);
  std::filesystem::remove(path);
  return 0;
}
