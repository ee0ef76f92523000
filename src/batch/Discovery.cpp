#include "batch/Discovery.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "core/Format.hpp"
#include "import/NamePatterns.hpp"
#include "import/SoundFile.hpp"
#include "recording/RecordingIdentity.hpp"

namespace pellmark::batch {

std::optional<std::string> DiscoverySkipLine(std::string_view path, int64_t size,
                                             std::string_view first_pass_day,
                                             std::string_view last_pass_day) {
  const std::string extension = [&] {
    std::string lower(ExtractFileExt(path));
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }();
  if ((extension == ".wav" && size < kMinimumWaveBytes) ||
      (extension == ".bmp" && size < kMinimumBitmapBytes)) {
    return std::string(kTooSmallReason) + std::string(path);
  }
  const std::string_view name = ExtractFileName(path);
  const std::string_view month = name.substr(0, 2);
  if (month < "01" || month > "12") return std::string(kInvalidMonthReason) + std::string(path);
  const std::string_view day = name.substr(0, 4);
  if (day < first_pass_day || day > last_pass_day)
    return std::string(kNotInPassListReason) + std::string(path);
  return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

constexpr size_t kNamesShown = 5;
constexpr std::string_view kImportAdvice =
    "`pellmark import` converts them for this run; `pellmark archive` reads them as they are";

std::string LowerExtension(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool IsRecordingExtension(const std::string& extension) { return extension == ".wav" || extension == ".bmp"; }

bool Hidden(const fs::path& path) { return path.filename().string().starts_with("."); }

// Whether any recording lies in the folder or below it (links never followed); stops at the first.
bool HoldsRecordings(const fs::path& folder) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (Hidden(it->path())) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && IsRecordingExtension(LowerExtension(it->path()))) return true;
  }
  return false;
}

// "a, b, c" or "a, b, c, d, e and 3 more".
std::string Names(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamesShown) text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return text;
}

}  // namespace

bool HasOtherRecordersTime(std::string_view name) {
  const std::string stem(fs::path(std::string(name)).stem().string());
  const std::optional<import::TNameTime> time = import::ParseNameTime(stem);
  return time && !time->Pattern->AtStart;
}

std::vector<std::string> ScanHints(const std::string& source,
                                   const std::vector<std::string>& other_recorder_names) {
  std::vector<std::string> hints;
  std::vector<std::string> folders, sounds;
  std::error_code ec;
  for (fs::directory_iterator it(source, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (Hidden(path)) continue;
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      if (HoldsRecordings(path)) folders.push_back(path.filename().string());
      continue;
    }
    const std::string extension = LowerExtension(path);
    if (it->is_regular_file(ec) && !IsRecordingExtension(extension) && extension.size() > 1 &&
        import::IsSoundFileExtension(extension.substr(1)))
      sounds.push_back(path.filename().string());
  }
  if (!folders.empty()) {
    hints.push_back("Recordings in subfolders of " + source + " are not looked at: " + Names(folders) +
                    ". Choose one of them as the source folder, or decode them all with "
                    "`pellmark archive --recursive`.");
  }
  if (!sounds.empty()) {
    hints.push_back("Sound files other than WAV are not read: " + Names(sounds) + "; " +
                    std::string(kImportAdvice) + ".");
  }
  if (!other_recorder_names.empty()) {
    std::vector<std::string> names;
    for (const std::string& path : other_recorder_names) names.emplace_back(ExtractFileName(path));
    hints.push_back("Skipped as \"Invalid month\", named by other recorders: " + Names(names) + "; " +
                    std::string(kImportAdvice) + ".");
  }
  return hints;
}

TFormHint FormHint(const std::string& path) {
  try {
    const import::TSoundInfo info = import::ReadSoundInfo(path);
    if (info.Iq) return {"an I/Q baseband recording, which no decoder here reads yet", true};
    if (info.PlainPcm && info.SampleRate == import::kTargetRate && info.Channels <= 2 && !info.Truncated())
      return {};
    return {"it is " + info.Format + " at " + std::to_string(info.SampleRate) +
            " Hz; `pellmark import` converts it to 11025 Hz for this run, `pellmark archive` reads it as it "
            "is"};
  } catch (const std::exception&) {
    return {};
  }
}

std::string CandidateSortKey(int64_t size, bool process_bitmaps) {
  return process_bitmaps ? std::string(" ") : core::Format("%9d", size);
}

void TMainCore::TreeScannerFileFound(scan::TTreeScanner& sender) {
  DiscoverFile(sender.FileFound(), sender.FileSize());
}

void TMainCore::DiscoverFile(const std::string& path, int64_t size) {
  view_.ListAdd(TViewList::vlFilesFound, path);
  // A dated list may run over years, and its first and last days then say nothing about a
  // recording's: it is vetted by the days of its own year's lines.
  int year = 0;
  if (dated_pass_list_) {
    const recording::TRecordingZone zone{local_offset_minutes_ != 0, local_offset_minutes_};
    year = recording::RecordingYear(path, zone).value_or(services_.Clock.Now().year);
  }
  const passlist::TPassSet* of_year = year != 0 ? &YearPasses(year) : nullptr;
  if (std::optional<std::string> skipped =
          DiscoverySkipLine(path, size, of_year ? of_year->FirstPassDay : first_pass_day_,
                            of_year ? of_year->LastPassDay : last_pass_day_)) {
    view_.ListAdd(TViewList::vlFilesSkipped, *skipped);
    if (skipped->starts_with(kInvalidMonthReason) && HasOtherRecordersTime(ExtractFileName(path)))
      other_recorder_names_.push_back(path);
    return;
  }
  auto file = std::make_unique<TSatelliteSignalFile>();
  file->Size = size;
  file->Path = path;
  file->Year = year;
  candidates_.Add(CandidateSortKey(size, ProcessBitmaps()), std::move(file));
}

}  // namespace pellmark::batch
