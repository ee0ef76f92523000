#include "import/Importer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "import/NamePatterns.hpp"
#include "import/SoundFile.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/TimeZone.hpp"
#include "recording/RecordingIdentity.hpp"

namespace pellmark::import {

namespace fs = std::filesystem;

namespace {

// The batch run skips smaller WAV files as too small: one minute at 11025 Hz, 16 bits.
constexpr int64_t kSmallestRecording = 1323000;
// Room for the time, a numeric suffix and the extension in a 255-byte file name.
constexpr size_t kLongestRest = 200;

bool IsNameSeparator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d", value);
  return text;
}

std::string StartText(const TStartTime& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  return text;
}

void SetFromTm(TStartTime& start, const struct tm& tm) {
  start.Year = tm.tm_year + 1900;
  start.Month = tm.tm_mon + 1;
  start.Day = tm.tm_mday;
  start.Hour = tm.tm_hour;
  start.Minute = tm.tm_min;
  start.Second = tm.tm_sec;
}

void SetFromEpoch(TStartTime& start, int64_t seconds, bool local_time) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (local_time) {
    ::localtime_r(&t, &tm);
  } else {
    ::gmtime_r(&t, &tm);
  }
  SetFromTm(start, tm);
  start.Zone = local_time ? "local time" : "UTC";
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string Describe(const TSoundInfo& info, const TStartTime& start) {
  char seconds[32];
  std::snprintf(seconds, sizeof(seconds), "%.1f s", info.Seconds());
  return info.Format + ", " + std::to_string(info.SampleRate) + " Hz, " + std::to_string(info.Channels) +
         (info.Channels == 1 ? " channel, " : " channels, ") + seconds + "; start " + StartText(start) +
         (start.Zone.empty() ? "" : " " + start.Zone) + " from " + start.Origin;
}

// The source's bytes as they are, for what must not be converted.
void CopyContents(const fs::path& source, int out_fd) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw TImportError(SystemError("cannot open " + source.string()));
  std::vector<char> block(1 << 20);
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::string error = SystemError("cannot read " + source.string());
      ::close(in);
      throw TImportError(error);
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out_fd, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        const std::string error = SystemError("cannot write the output");
        ::close(in);
        throw TImportError(error);
      }
      done += put;
    }
  }
  ::close(in);
}

}  // namespace

TStartTime StartTimeOf(std::string_view name, int64_t mtime, double seconds, bool local_time,
                       std::string_view folder) {
  TStartTime start;
  const std::optional<TNameTime> named = ParseNameTime(name);
  if (!named) {
    SetFromEpoch(start, mtime - static_cast<int64_t>(std::ceil(seconds)), local_time);
    start.Origin = "the modification time less the duration";
    return start;
  }
  start.FromName = true;
  start.AtStart = named->Pattern->AtStart;
  start.NamePosition = named->Position;
  start.NameLength = named->Length;
  start.Origin = "the name (" + std::string(named->Pattern->Shape) + ")";
  if (named->Utc) {
    struct tm tm {};
    tm.tm_year = named->Year - 1900;
    tm.tm_mon = named->Month - 1;
    tm.tm_mday = named->Day;
    tm.tm_hour = named->Hour;
    tm.tm_min = named->Minute;
    tm.tm_sec = named->Second;
    SetFromEpoch(start, static_cast<int64_t>(::timegm(&tm)), local_time);
    return start;
  }
  start.Year = named->Year;
  start.Month = named->Month;
  start.Day = named->Day;
  start.Hour = named->Hour;
  start.Minute = named->Minute;
  start.Second = named->Second;
  if (start.Year == 0) {
    // The year the batch run and the archive will take the imported file to be of.
    const std::string path =
        folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
    const recording::TRecordingZone zone = recording::RecordingZone(
        local_time, platform::GetTimeZoneInformation(static_cast<std::time_t>(mtime)));
    start.Year = recording::RecordingYear(path, static_cast<std::time_t>(mtime), zone);
  }
  return start;
}

std::string OutputStem(std::string_view name, const TStartTime& start) {
  const std::string time =
      TwoDigits(start.Month) + TwoDigits(start.Day) + TwoDigits(start.Hour) + TwoDigits(start.Minute);
  if (start.AtStart) return time + std::string(name.substr(std::min(name.size(), size_t{8})));
  std::string rest;
  if (start.FromName) {
    std::string_view left = name.substr(0, start.NamePosition);
    std::string_view right = name.substr(start.NamePosition + start.NameLength);
    while (!left.empty() && IsNameSeparator(left.back())) left.remove_suffix(1);
    while (!right.empty() && IsNameSeparator(right.front())) right.remove_prefix(1);
    rest = std::string(left) + (left.empty() || right.empty() ? "" : "_") + std::string(right);
  } else {
    rest = std::string(name);
  }
  if (rest.size() > kLongestRest) rest.resize(kLongestRest);
  return rest.empty() ? time : time + "_" + rest;
}

TImporter::TImporter(TImportOptions options) : options_(std::move(options)) {
  if (!options_.DryRun) {
    std::error_code ec;
    fs::create_directories(options_.To, ec);
    if (ec) throw TImportError("cannot create " + options_.To.string() + ": " + ec.message());
  }
  index_ = std::make_unique<TImportIndex>(options_.To, options_.DryRun);
}

fs::path TImporter::FreeName(const fs::path& folder, const std::string& stem,
                             const std::string& extension) const {
  for (int n = 0; n < 100000; ++n) {
    const fs::path candidate = folder / (stem + (n == 0 ? "" : "-" + std::to_string(n)) + extension);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT && planned_.count(candidate) == 0)
      return candidate;
  }
  throw TImportError("no free name for " + (folder / stem).string());
}

std::optional<fs::path> TImporter::UnlistedOutput(const fs::path& folder, const std::string& stem,
                                                  const std::string& extension, const struct stat& source,
                                                  int64_t size) const {
  // The names FreeName would have passed over, up to the first free one.
  for (int n = 0; n < 100000; ++n) {
    const fs::path candidate = folder / (stem + (n == 0 ? "" : "-" + std::to_string(n)) + extension);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) return std::nullopt;
    // The output takes the source's modification time to the nanosecond, and the conversion's
    // length to within the resampler's rounding of its last samples.
    if (S_ISREG(st.st_mode) && st.st_mtim.tv_sec == source.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == source.st_mtim.tv_nsec &&
        std::llabs(static_cast<int64_t>(st.st_size) - size) <= 8 && !index_->Wrote(candidate))
      return candidate;
  }
  return std::nullopt;
}

TImportResult TImporter::Import(const fs::path& source) {
  TImportResult result;
  result.Source = source;
  try {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) throw TImportError(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw TImportError("not a file");
    if (index_->Wrote(source)) {
      // Importing it again would only make a copy of the same recording under the next free name.
      result.Action = TImportAction::AlreadyImported;
      result.Output = source;
      result.Detail = "it is the output of an earlier import into " + options_.To.string();
      return result;
    }
    const TSoundInfo info = ReadSoundInfo(source);
    if (info.Frames <= 0) {
      char header[32];
      std::snprintf(header, sizeof header, "%.1f", static_cast<double>(info.HeaderFrames) / info.SampleRate);
      throw TImportError(info.Truncated() ? std::string("cut off: its header says ") + header +
                                                " s, the file holds none of it"
                                          : std::string("the file holds no sound"));
    }

    const std::string name = source.stem().string();
    const TStartTime start = StartTimeOf(name, static_cast<int64_t>(st.st_mtim.tv_sec), info.Seconds(),
                                         options_.LocalTime, source.parent_path().string());
    result.Detail = Describe(info, start);
    const std::string source_name = source.filename().string();
    const int64_t size = static_cast<int64_t>(st.st_size);

    if (const TImportRecord* earlier = index_->Find(size, StartText(start), source_name)) {
      std::error_code ec;
      if (fs::exists(options_.To / earlier->Output, ec)) {
        result.Action = TImportAction::AlreadyImported;
        result.Output = options_.To / earlier->Output;
        result.Detail = "same name, size and start time";
        return result;
      }
    }

    const fs::path folder = options_.YearFolders ? options_.To / std::to_string(start.Year) : options_.To;
    const std::string stem = OutputStem(name, start);
    // An I/Q baseband keeps its form: it is only renamed and filed, for an I/Q decoder.
    const std::string extension = info.Iq ? source.extension().string() : std::string(".wav");

    if (const std::optional<fs::path> made =
            UnlistedOutput(folder, stem, extension, st, info.Iq ? size : ConvertedBytes(info))) {
      if (!options_.DryRun)
        index_->Add({size, StartText(start), source_name, fs::relative(*made, options_.To).string()});
      result.Action = TImportAction::AlreadyImported;
      result.Output = *made;
      result.Detail = "written by an earlier import that was stopped before it listed it";
      return result;
    }
    if (info.Iq) {
      result.Notes.push_back(std::string(kIqNote));
    }
    if (info.Truncated()) result.Notes.push_back(info.TruncationNote());
    if (!info.Iq && ConvertedBytes(info) < kSmallestRecording) {
      result.Notes.push_back("shorter than a minute at 11025 Hz: the batch run will skip it as too small");
    }
    if (options_.DryRun) {
      result.Output = FreeName(folder, stem, extension);
      planned_.insert(result.Output);
      result.Action = TImportAction::WouldImport;
      return result;
    }

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw TImportError("cannot create " + folder.string() + ": " + ec.message());
    // Written beside the first free name; if another program takes that name meanwhile, the
    // next free one.
    platform::TAtomicFile output(FreeName(folder, stem, extension).string(),
                                 platform::TAtomicMode::amKeepExisting);
    if (info.Iq) {
      CopyContents(source, output.Fd());
    } else {
      const TConversion conversion = ConvertRecording(source, output.Fd());
      if (conversion.Clipped > 0) {
        result.Notes.push_back(std::to_string(conversion.Clipped) +
                               " samples beyond full scale were clipped");
      }
    }
    // The output keeps the source's modification time, so tools that go by it still can.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (::futimens(output.Fd(), times) != 0)
      throw TImportError(SystemError("cannot finish the output in " + folder.string()));
    for (int attempt = 0;; ++attempt) {
      const fs::path name = FreeName(folder, stem, extension);
      if (output.CommitAs(name.string())) {
        result.Output = name;
        break;
      }
      if (attempt == 100)
        throw TImportError("cannot rename the output to " + name.string() + ": the name is taken");
    }
    index_->Add({size, StartText(start), source_name, fs::relative(result.Output, options_.To).string()});
    result.Action = TImportAction::Imported;
  } catch (const std::exception& error) {
    result.Action = TImportAction::Failed;
    result.Output.clear();
    result.Detail = error.what();
  }
  return result;
}

std::vector<fs::path> CollectSources(std::span<const fs::path> args, const fs::path& to,
                                     std::vector<std::string>& problems) {
  std::vector<fs::path> sources;
  std::error_code ec;
  // A walk that takes in the destination must not take in what earlier imports wrote there.
  // An index that cannot be read is not this walk's to report: the import then stops on it.
  std::optional<TImportIndex> written;
  try {
    written.emplace(to, true);
  } catch (const TImportError&) {
  }
  for (const fs::path& arg : args) {
    if (!fs::is_directory(arg, ec)) {
      sources.push_back(arg);
      continue;
    }
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      problems.push_back("cannot read the folder " + arg.string() + ": " + ec.message());
      continue;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
      if (ec) {
        problems.push_back("cannot read in " + arg.string() + ": " + ec.message());
        break;
      }
      const fs::path& path = it->path();
      const std::string name = path.filename().string();
      if (it->is_directory(ec)) {
        std::error_code same_ec;
        if (name.starts_with(".") || fs::equivalent(path, to, same_ec)) it.disable_recursion_pending();
        continue;
      }
      if (name.starts_with(".") || !it->is_regular_file(ec)) continue;
      const std::string extension = path.extension().string();
      if (extension.size() > 1 && IsSoundFileExtension(extension.substr(1)) &&
          !(written && written->Wrote(path)))
        found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    sources.insert(sources.end(), found.begin(), found.end());
  }
  return sources;
}

}  // namespace pellmark::import
