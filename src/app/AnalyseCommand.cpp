#include "app/AnalyseCommand.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/SignalAnalysis.hpp"
#include "app/Synopsis.hpp"
#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "core/Format.hpp"
#include "dsp/SignalProcessing.hpp"
#include "pellmark/Version.hpp"

namespace pellmark::app {

namespace {

using core::TUsageError;

struct TAnalyseOptions {
  float Position = 0.5f;  // where the batch run looks first
  bool ForceFax = false;
  unsigned Jobs = 1;
  std::vector<std::string> Files;
};

constexpr unsigned kMaxJobs = 1024;

unsigned ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, jobs);
  if (text.empty() || ec != std::errc() || ptr != end || jobs < 1 || jobs > kMaxJobs) {
    throw TUsageError("--jobs wants a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                      std::string(text) + "'");
  }
  return jobs;
}

float ParsePosition(std::string_view text) {
  float value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !(value >= 0.0f && value <= 1.0f)) {
    throw TUsageError("--position wants a number from 0 (start of the file) to 1 (end), not '" +
                      std::string(text) + "'");
  }
  return value;
}

core::TCommandLine CommandLine(TAnalyseOptions& options) {
  core::TCommandLine line("pellmark analyse");
  line.Flag({"--force-fax"}, options.ForceFax)
      .Option({"--position"}, [&options](const std::string& v) { options.Position = ParsePosition(v); })
      .Option({"-j", "--jobs"}, [&options](const std::string& v) { options.Jobs = ParseJobs(v); })
      .Plain(options.Files);
  return line;
}

// Returns whether the file was analysed.
bool AnalyseOne(const std::string& file, const TAnalyseOptions& options, std::ostream& out,
                std::ostream& err) {
  analysis::TAnalysisLog log;
  dsp::TSignalAverage average;
  int32_t tone_frequency = 0;
  float elapsed = 0;
  const auto print_log = [&] {
    for (const std::string& line : log) out << line << '\n';
    out.flush();
  };
  const dsp::TMessageHandler showMessage = [&](const std::string& text, const std::string& caption) {
    out.flush();
    err << text << ": " << caption << std::endl;
  };
  try {
    const analysis::TSatelliteClass result = analysis::AnalyseFile(
        file, options.ForceFax, options.Position, tone_frequency, &average, elapsed, &log, showMessage);
    print_log();
    out << core::Format("%s: %s, tone %d Hz, %.3f s", file, analysis::SatelliteClassName(result),
                        tone_frequency, elapsed)
        << std::endl;
    return true;
  } catch (const std::exception& e) {
    // What the analyser had written before it failed still tells where it stopped.
    print_log();
    err << "pellmark analyse: " << file << ": " << e.what() << std::endl;
    return false;
  }
}

// One file's output, kept until the files before it have been printed.
struct TAnalysed {
  std::ostringstream Out;
  std::ostringstream Err;
  bool Ok = false;
  bool Ready = false;
};

// The files on `jobs` threads, each printed as soon as it and every file before it are done,
// so the output is in the order given whatever order the analyses finish in.
bool AnalyseInParallel(const TAnalyseOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<TAnalysed> results(options.Files.size());
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable ready;
  const auto worker = [&] {
    for (size_t i = next++; i < results.size(); i = next++) {
      TAnalysed& result = results[i];
      result.Ok = AnalyseOne(options.Files[i], options, result.Out, result.Err);
      const std::lock_guard<std::mutex> lock(mutex);
      result.Ready = true;
      ready.notify_all();
    }
  };
  std::vector<std::thread> threads;
  const size_t count = std::min<size_t>(options.Jobs, results.size());
  for (size_t t = 0; t < count; ++t) threads.emplace_back(worker);
  bool all_analysed = true;
  for (TAnalysed& result : results) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&result] { return result.Ready; });
    }
    out << result.Out.str() << std::flush;
    err << result.Err.str() << std::flush;
    all_analysed = result.Ok && all_analysed;
  }
  for (std::thread& thread : threads) thread.join();
  return all_analysed;
}

}  // namespace

void PrintAnalyseUsage(std::ostream& out) {
  PrintSynopsis(out, "Usage: pellmark ", kAnalyseSynopsis);
  out << "Names the kind of weather-satellite transmission in each WAV recording (11025 Hz, at\n"
         "least 9 seconds), printing the analyser's log and then one line per file:\n"
         "  FILE: CLASS, tone N Hz, S s\n"
         "\n"
         "  --position P  where the analysed stretch lies, from 0 (start) to 1 (end); default 0.5\n"
         "  --force-fax   take double-speed recordings as fax: Meteosat or WEFAX, never Okean,\n"
         "                Okean-O or Sich\n"
         "  --jobs N      analyse N files at a time, printed in the order given (default 1)\n"
         "  --help, --version\n"
         "\n"
         "A file that cannot be analysed gets its message on standard error and the others are\n"
         "still analysed; the exit status is then 3.\n"
         "\n"
      << exitstatus::kHelpText;
}

std::vector<std::string> UndocumentedAnalyseOptions(std::string_view text) {
  TAnalyseOptions options;
  return CommandLine(options).Undocumented(text);
}

int RunAnalyseCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  TAnalyseOptions options;
  core::TCommandLine line = CommandLine(options);
  if (const std::optional<int> status =
          line.Answer(args, out, err, PrintAnalyseUsage, std::string("pellmark ") + kVersion, [&] {
            if (options.Files.empty()) throw TUsageError("no file to analyse");
          }))
    return *status;
  bool all_analysed = true;
  if (options.Jobs > 1 && options.Files.size() > 1) {
    all_analysed = AnalyseInParallel(options, out, err);
  } else {
    for (const std::string& file : options.Files)
      all_analysed = AnalyseOne(file, options, out, err) && all_analysed;
  }
  return all_analysed ? exitstatus::kOk : exitstatus::kFailed;
}

}  // namespace pellmark::app
