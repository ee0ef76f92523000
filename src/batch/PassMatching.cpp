#include "batch/PassMatching.hpp"

#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "core/Format.hpp"
#include "passlist/PassDetails.hpp"
#include "passlist/WholeNumber.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::batch {

std::optional<int> FindPass(const core::StringList& passes, std::string_view path,
                            std::string_view class_name, int64_t size, int32_t offset_minutes,
                            const platform::LocalDateTime& now) {
  const std::string key =
      recording::TimeKey(recording::AddMinutes(recording::RecordingTime(path, now), offset_minutes));
  const std::optional<int32_t> n = passlist::ReadWholeNumber(key);
  if (!n) return std::nullopt;
  const std::string limit_key = core::Format("%.8u", static_cast<uint64_t>(*n) + 1);
  const int64_t length_minutes = size / kBytesPerMinute;
  const recording::TPassFilter suits(class_name);

  for (int i = passes.Count() - 1; i >= 0; --i) {
    const auto* pass = passes.ObjectAs<passlist::TPassDetails>(i);
    // Byte-wise comparison of the 8-digit texts: std::string_view compares as unsigned bytes.
    const bool in_time = std::string_view(pass->TimeKey) <= limit_key;
    const bool qualifies = in_time && suits.Takes(pass->Satellite);
    if (!qualifies || length_minutes > pass->Minutes) continue;
    // Only the first accepted pass is judged; an earlier one is never tried.
    if (int64_t{*n} - passlist::StrToInt(pass->TimeKey) < 60) return i;
    return std::nullopt;
  }
  return std::nullopt;
}

// ---- the core's matching, with its clock and offset

recording::TRecordingTime TMainCore::RecordingTime(std::string_view path) const {
  return recording::RecordingTime(path, services_.Clock.Now());
}

std::optional<int> TMainCore::FindPass(std::string_view path, std::string_view class_name,
                                       int64_t size) const {
  return batch::FindPass(passes_, path, class_name, size, local_offset_minutes_, services_.Clock.Now());
}

}  // namespace pellmark::batch
