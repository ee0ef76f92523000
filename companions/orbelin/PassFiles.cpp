#include "orbelin/PassFiles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "analysis/SatelliteClasses.hpp"
#include "orbelin/BmpWriter.hpp"
#include "orbelin/Overlay.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WholeFile.hpp"

namespace pellmark::orbelin {

namespace {

std::runtime_error WriteError(const std::filesystem::path& path, int error) {
  return std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  platform::TUniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.Valid()) throw WriteError(path, errno);
  if (!platform::WriteAll(fd.Get(), bytes) || !fd.Close()) throw WriteError(path, errno);
}

// The temporary files of one run, removed unless they were all renamed.
class TStaging {
 public:
  explicit TStaging(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~TStaging() {
    std::error_code ignored;
    for (const auto& [temporary, name] : files_) std::filesystem::remove(temporary, ignored);
  }
  TStaging(const TStaging&) = delete;
  TStaging& operator=(const TStaging&) = delete;

  void Add(const std::string& name, const std::string& bytes) {
    const std::filesystem::path temporary = folder_ / ("." + name + "." + std::to_string(getpid()) + ".tmp");
    WriteWhole(temporary, bytes);
    files_.emplace_back(temporary, name);
  }

  // In the order the files were added; each replaces an older file of its name.
  void Commit() {
    while (!files_.empty()) {
      const auto& [temporary, name] = files_.front();
      const std::filesystem::path target = folder_ / name;
      if (std::rename(temporary.c_str(), target.c_str()) != 0) throw WriteError(target, errno);
      files_.erase(files_.begin());
    }
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::pair<std::filesystem::path, std::string>> files_;
};

std::string ClassName(const batch::TPassDetails& pass) {
  const auto code = static_cast<size_t>(pass.SatClass);
  return code < analysis::SatelliteClassNames.size() ? std::string(analysis::SatelliteClassNames[code])
                                                     : std::string("Unknown");
}

std::string OverlayName(const batch::TPassDetails& pass) { return pass.TimeKey + "ovl.bmp"; }

}  // namespace

std::string OverlayTextFile(const batch::TPassDetails& pass) {
  const std::optional<TPassTime> start = ParseTimeKey(pass.TimeKey);
  std::string text = "Pass " + pass.PassId + " of " + pass.Satellite + "\n";
  text += "Satellite:  " + pass.Satellite + " (" + ClassName(pass) + ")\n";
  if (start) {
    text += "Start:      " + StartText(*start) + " UTC\n";
    text += "End:        " + ClockText(*start, pass.Minutes) + " UTC\n";
  } else {
    text += "Time key:   " + pass.TimeKey + "\n";
  }
  text += "Duration:   " + std::to_string(pass.Minutes) + " min\n";
  text += std::string("Direction:  ") + (pass.Northbound
                                             ? "northbound (the pass starts at the bottom of the picture)\n"
                                             : "southbound (the pass starts at the top of the picture)\n");
  text += "Overlay:    " + OverlayName(pass) + ", " + std::to_string(kOverlayWidth) + " x " +
          std::to_string(OverlayLines(pass)) + " pixels, " + std::to_string(kLinesPerSecond) +
          " lines a second\n";
  return text;
}

std::string PassDataFile(const batch::TPassDetails& pass) {
  const std::optional<TPassTime> start = ParseTimeKey(pass.TimeKey);
  std::string data;
  data += "PassId=" + pass.PassId + "\n";
  data += "TimeKey=" + pass.TimeKey + "\n";
  data += "Satellite=" + pass.Satellite + "\n";
  data += "Class=" + ClassName(pass) + "\n";
  data += std::string("Direction=") + (pass.Northbound ? "N" : "S") + "\n";
  if (start) data += "Start=" + StartText(*start) + "\n";
  data += "Minutes=" + std::to_string(pass.Minutes) + "\n";
  if (start) data += "End=" + ClockText(*start, pass.Minutes) + "\n";
  data += "OverlayImage=" + OverlayName(pass) + "\n";
  data += "OverlayWidth=" + std::to_string(kOverlayWidth) + "\n";
  data += "OverlayLines=" + std::to_string(OverlayLines(pass)) + "\n";
  data += "LinesPerSecond=" + std::to_string(kLinesPerSecond) + "\n";
  data += std::string("FirstLine=") + (pass.Northbound ? "bottom" : "top") + "\n";
  return data;
}

std::vector<std::string> WritePassFiles(const std::filesystem::path& folder,
                                        const batch::TPassDetails& pass) {
  if (pass.TimeKey.empty() || pass.TimeKey.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    throw std::runtime_error("the time key '" + pass.TimeKey + "' cannot begin a file name");
  const std::vector<std::string> names = {pass.TimeKey + "ovl.txt", pass.TimeKey + "pass.dat",
                                          OverlayName(pass)};
  TStaging staging(folder);
  staging.Add(names[0], OverlayTextFile(pass));
  staging.Add(names[1], PassDataFile(pass));
  staging.Add(names[2], EncodeBmp(DrawOverlay(pass), OverlayPalette()));
  staging.Commit();
  return names;
}

}  // namespace pellmark::orbelin
