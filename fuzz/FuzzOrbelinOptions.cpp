// The tracker's whole command line on arbitrary words (the input split at NUL bytes, '/' made
// '_'): the options and the check of what goes together, as orbelin's main reads them, then the
// orbit commands and the registration run against a scratch settings store whose results folder
// (a scratch folder holding an element file and a pass list) is where every relative name
// points. The overlay of a pass id, which writes into the working folder, is read but not run.
// Any words end in a status of the table (0, 1, 2) with a message for 1 and 2, never a crash;
// a run that fails leaves the pass list as it was, and one that predicts keeps its lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzSupport.hpp"
#include "core/CommandLine.hpp"
#include "orbelin/Options.hpp"
#include "orbelin/OrbitCommands.hpp"
#include "orbelin/Registration.hpp"
#include "orbit/UtcTime.hpp"
#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryStore.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pellmark;

// NOAA 19 of 1 March 2024, 12:00 UTC; "now" is that day, so a plain --predict has sets to use.
constexpr char kElements[] =
    "NOAA 19\n"
    "1 33591U 09005A   24061.50000000  .00000120  00000-0  88000-4 0  9996\n"
    "2 33591  99.1900 110.3000 0013500 180.5000 179.6000 14.12800000779001\n";
constexpr std::string_view kPassLine = "202402291200 S 12 NOAA 18";
const std::string kPassList = std::string(kPassLine) + "\n";
// Longer predictions are read and checked but not run: a year of passes would take the fuzzer
// seconds an input and add no reading of the command line.
constexpr int kMostDaysRun = 2;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scratch files every input starts from; a target that cannot make them (a full disk)
// says so rather than blame the code under test.
void Spit(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write the scratch file %s\n", path.c_str());
    std::abort();
  }
}

const fs::path& Scratch() {
  static const fs::path folder = fuzz::ScratchFolder();
  return folder;
}
fs::path Results() { return Scratch() / "results"; }
fs::path StorePath() { return Scratch() / "registry.reg"; }
fs::path BaseStorePath() { return Scratch() / "base.reg"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QUENMOOR_REGISTRY", StorePath().c_str(), 1);
  setenv("QUENMOOR_RUNTIME_DIR", (Scratch() / "runtime").c_str(), 1);
  fs::create_directories(Results());
  Spit(Results() / "noaa.tle", kElements);
  Spit(Results() / "bad.tle", "NOAA 19\n1 33591U 09005A   24061.5000\n");
  // The store every input starts from: a registered results folder, a station and the file.
  settings::RegistryStore base(BaseStorePath());
  orbelin::RegisterTracker(base, "/usr/bin/orbelin", Results());
  const settings::WriteResult written = base.Update([](settings::RegistryDocument& d) {
    settings::SetTrackerStation(d, settings::TTrackerStation{52.0, 4.5, 10, 5});
    settings::SetTrackerElementFiles(d, {"noaa.tle"});
  });
  if (!written) {
    std::fprintf(stderr, "fuzz: cannot write the scratch store: %s\n", written.Reason().c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::vector<std::string> words = fuzz::SplitWords(data, size, true);
  const std::vector<std::string_view> args(words.begin(), words.end());
  orbelin::TOrbelinOptions options;
  core::TCommandLine line = orbelin::OrbelinCommandLine(options);
  std::ostringstream out, err;
  std::optional<int> status = line.Answer(
      args, out, err, [](std::ostream& help) { help << orbelin::kOrbelinUsage; }, "orbelin fuzz",
      [&options] { orbelin::CheckOrbelinOptions(options); });
  const fs::path list = Results() / "PassList.txt";
  if (!status && (options.Orbit.Any() || options.Register)) {
    std::error_code ec;
    fs::copy_file(BaseStorePath(), StorePath(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "fuzz: cannot copy the scratch store: %s\n", ec.message().c_str());
      std::abort();
    }
    Spit(list, kPassList);
    settings::RegistryStore store(StorePath());
    const orbelin::TOrbitRequest& orbit = options.Orbit;
    if (orbit.Any() && orbit.Days.value_or(1) <= kMostDaysRun) {
      status = orbelin::RunOrbitRequest(orbit,
                                        {store, out, err, orbit::TUtcTime::FromCalendar(2024, 3, 1, 9, 30)});
      const std::string after = Slurp(list);
      if (*status != 0) Check(after == kPassList);
      if (*status == 0 && orbit.Predict) Check(after.find(kPassLine) != std::string::npos);
    } else if (options.Register) {
      try {
        orbelin::RegisterTracker(store, "/usr/bin/orbelin", Scratch() / "registered" / *options.Results);
        status = 0;
      } catch (const std::runtime_error& e) {
        err << "orbelin: " << e.what() << "\n";
        status = 1;
      }
      fs::remove_all(Scratch() / "registered", ec);
    }
  }
  const int code = status.value_or(0);
  Check(code >= 0 && code <= 2);
  if (code != 0) Check(err.str().rfind("orbelin: ", 0) == 0);
  fuzz::CheckDescriptors();
  return 0;
}
