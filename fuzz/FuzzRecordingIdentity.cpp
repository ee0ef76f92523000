// A recording's path comes from any folder and any recorder. Whatever its bytes, the readings
// of its name must agree: where the strict reading finds a minute, the run's reading finds the
// same one, and the start in UTC is the same by both; the year is a year folder's or the file
// time's (or the one before).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recording/RecordingIdentity.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark::recording;
  if (size < 2) return 0;
  // The first byte picks the zone, the rest is the path.
  const TRecordingZone zone{data[0] != 0, (static_cast<int32_t>(data[0]) - 128) * 7};
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  const pellmark::platform::LocalDateTime now{2026, 6, 20, 10, 30, 0, 0};

  const TRecordingTime run = RecordingTime(path, now);
  if (run.Month < 1 || run.Month > 12 || run.Day < 1 || run.Day > 31 || run.Hour > 23 || run.Minute > 59)
    __builtin_trap();
  if (const std::optional<TRecordingTime> minute = NameMinute(path)) {
    if (!(*minute == run)) __builtin_trap();
    const std::optional<TRecordingIdentity> named = NamedIdentity(path, 2024, zone);
    if (!named || named->StartUtc != RunIdentity(path, 2024, zone, now).StartUtc) __builtin_trap();
  }
  const std::time_t june_2021 = 1624190400;
  const int year = RecordingYear(path, june_2021, zone);
  const std::optional<int> folder = YearFromFolders(path);
  if (folder ? year != *folder : (year != 2021 && year != 2020)) __builtin_trap();
  if (folder && (*folder < kFirstArchiveYear || *folder > kLastArchiveYear)) __builtin_trap();
  return 0;
}
