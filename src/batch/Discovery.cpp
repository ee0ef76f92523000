#include "batch/Discovery.hpp"

#include <memory>

#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "batch/Text.hpp"
#include "core/Format.hpp"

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

std::string CandidateSortKey(int64_t size, bool process_bitmaps) {
  return process_bitmaps ? std::string(" ") : core::Format("%9d", size);
}

void TMainCore::TreeScannerFileFound(scan::TTreeScanner& sender) {
  DiscoverFile(sender.FileFound(), sender.FileSize());
}

void TMainCore::DiscoverFile(const std::string& path, int64_t size) {
  view_.ListAdd(TViewList::vlFilesFound, path);
  if (std::optional<std::string> skipped = DiscoverySkipLine(path, size, first_pass_day_, last_pass_day_)) {
    view_.ListAdd(TViewList::vlFilesSkipped, *skipped);
    return;
  }
  auto file = std::make_unique<TSatelliteSignalFile>();
  file->Size = size;
  file->Path = path;
  candidates_.Add(CandidateSortKey(size, ProcessBitmaps()), std::move(file));
}

}  // namespace pellmark::batch
