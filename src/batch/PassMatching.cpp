#include "batch/PassMatching.hpp"

#include <chrono>

#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "batch/PassDetails.hpp"
#include "batch/Text.hpp"
#include "batch/WholeNumber.hpp"
#include "core/Format.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::batch {

namespace {

namespace chr = std::chrono;

constexpr int kYear = 2000;

// One field of the name: its characters at [from, from + 2), when all of them are digits.
std::optional<int> ReadField(std::string_view name, size_t from) {
  if (from >= name.size()) return std::nullopt;
  const std::string_view field = name.substr(from, 2);
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool ValidDate(int month, int day) {
  return chr::year_month_day(chr::year(kYear), chr::month(static_cast<unsigned>(month)),
                             chr::day(static_cast<unsigned>(day)))
      .ok();
}

}  // namespace

TRecordingTime RecordingTime(std::string_view path, const platform::LocalDateTime& now) {
  const std::string_view name = BaseName(path);
  int fields[4] = {now.month, now.day, now.hour, now.minute};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int> value = ReadField(name, 2 * i);
    if (!value) break;
    fields[i] = *value;
  }
  auto [month, day, hour, minute] = fields;
  if (minute > 59) {
    minute = 0;
    ++hour;
  }
  if (hour > 23) {
    hour = 0;
    ++day;
  }
  if (month < 1 || month > 12 || day < 1 || !ValidDate(month, day)) {
    month = month + 1 > 12 ? 1 : month + 1;
    day = 1;
  }
  return TRecordingTime{kYear, month, day, hour, minute};
}

TRecordingTime AddMinutes(const TRecordingTime& time, int32_t minutes) {
  const chr::sys_days date = chr::year(time.Year) / chr::month(static_cast<unsigned>(time.Month)) /
                             chr::day(static_cast<unsigned>(time.Day));
  const auto moment = date + chr::hours(time.Hour) + chr::minutes(time.Minute) + chr::minutes(minutes);
  const chr::sys_days shifted_date = chr::floor<chr::days>(moment);
  const chr::year_month_day ymd(shifted_date);
  const chr::hh_mm_ss clock(chr::duration_cast<chr::minutes>(moment - shifted_date));
  return TRecordingTime{int(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                        static_cast<int>(unsigned(ymd.day())), static_cast<int>(clock.hours().count()),
                        static_cast<int>(clock.minutes().count())};
}

std::string TimeKey(const TRecordingTime& time) {
  return core::Format("%.2d%.2d%.2d%.2d", time.Month, time.Day, time.Hour, time.Minute);
}

std::optional<int> FindPass(const core::StringList& passes, std::string_view path,
                            std::string_view class_name, int64_t size, int32_t offset_minutes,
                            const platform::LocalDateTime& now) {
  const std::string key = TimeKey(AddMinutes(RecordingTime(path, now), offset_minutes));
  const std::optional<int32_t> n = ReadWholeNumber(key);
  if (!n) return std::nullopt;
  const std::string limit_key = core::Format("%.8u", static_cast<uint64_t>(*n) + 1);
  const int64_t length_minutes = size / kBytesPerMinute;
  const recording::TPassFilter suits(class_name);

  for (int i = passes.Count() - 1; i >= 0; --i) {
    const auto* pass = passes.ObjectAs<TPassDetails>(i);
    // Byte-wise comparison of the 8-digit texts: std::string_view compares as unsigned bytes.
    const bool in_time = std::string_view(pass->TimeKey) <= limit_key;
    const bool qualifies = in_time && suits.Takes(pass->Satellite);
    if (!qualifies || length_minutes > pass->Minutes) continue;
    // Only the first accepted pass is judged; an earlier one is never tried.
    if (int64_t{*n} - StrToInt(pass->TimeKey) < 60) return i;
    return std::nullopt;
  }
  return std::nullopt;
}

// ---- the core's matching, with its clock and offset

TRecordingTime TMainCore::RecordingTime(std::string_view path) const {
  return batch::RecordingTime(path, services_.Clock.Now());
}

std::optional<int> TMainCore::FindPass(std::string_view path, std::string_view class_name,
                                       int64_t size) const {
  return batch::FindPass(passes_, path, class_name, size, local_offset_minutes_, services_.Clock.Now());
}

}  // namespace pellmark::batch
