#include "recording/RecordingIdentity.hpp"

#include <sys/stat.h>

#include <chrono>

#include "core/Format.hpp"
#include "settings/RegistryVariables.hpp"

namespace pellmark::recording {

namespace {

namespace chr = std::chrono;

constexpr int kNameYear = 2000;

// The file name without folder and extension.
std::string_view NameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return name;
}

// One field of the name: its characters at [from, from + 2), when there are two and both are
// digits (the run's reading also takes a single digit at the end of the name).
std::optional<int> ReadField(std::string_view name, size_t from, bool need_two) {
  if (from >= name.size()) return std::nullopt;
  const std::string_view field = name.substr(from, 2);
  if (need_two && field.size() != 2) return std::nullopt;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool ValidDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 &&
         chr::year_month_day(chr::year(year), chr::month(static_cast<unsigned>(month)),
                             chr::day(static_cast<unsigned>(day)))
             .ok();
}

std::optional<int> FolderYear(std::string_view name) {
  if (name.size() != 4) return std::nullopt;
  int year = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + (c - '0');
  }
  if (year < kFirstArchiveYear || year > kLastArchiveYear) return std::nullopt;
  return year;
}

}  // namespace

int32_t ZoneOffsetMinutes(const platform::TimeZoneInformation& zone) {
  switch (zone.state) {
    case platform::TimeZoneState::Standard:
      return zone.bias + zone.standardBias;
    case platform::TimeZoneState::Daylight:
      return zone.bias + zone.daylightBias;
    case platform::TimeZoneState::NoDaylightRules:
      return zone.bias;
    case platform::TimeZoneState::Invalid:
      break;
  }
  return 0;
}

TRecordingZone RecordingZone(bool use_local_time, const platform::TimeZoneInformation& zone) {
  return use_local_time ? TRecordingZone{true, ZoneOffsetMinutes(zone)} : TRecordingZone{};
}

TRecordingZone StoredRecordingZone(const settings::RegistryStore& store, std::string_view program_name) {
  const bool local =
      store.ReadDword(settings::ProgramSettingsKey(program_name), settings::kUseLocalTimeName).value_or(0) !=
      0;
  return RecordingZone(local, local ? platform::GetTimeZoneInformation() : platform::TimeZoneInformation{});
}

TRecordingTime RecordingTime(std::string_view path, const platform::LocalDateTime& now) {
  const std::string_view name = NameOf(path);
  int fields[4] = {now.month, now.day, now.hour, now.minute};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int> value = ReadField(name, 2 * i, false);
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
  if (!ValidDate(kNameYear, month, day)) {
    month = month + 1 > 12 ? 1 : month + 1;
    day = 1;
  }
  return TRecordingTime{kNameYear, month, day, hour, minute};
}

std::optional<TRecordingTime> NameMinute(std::string_view path) {
  const std::string_view name = NameOf(path);
  int fields[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int> value = ReadField(name, 2 * i, true);
    if (!value) return std::nullopt;
    fields[i] = *value;
  }
  const auto [month, day, hour, minute] = fields;
  if (!ValidDate(kNameYear, month, day) || hour > 23 || minute > 59) return std::nullopt;
  return TRecordingTime{kNameYear, month, day, hour, minute};
}

TRecordingTime AddMinutes(const TRecordingTime& time, int32_t minutes) {
  // A day past its month's end (29 February of a common year) counts on into the next.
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

std::optional<int> YearFromFolders(std::string_view path) {
  size_t end = path.rfind('/');
  // From the folder holding the file outwards: the innermost year folder wins.
  while (end != std::string_view::npos && end > 0) {
    const size_t start = path.rfind('/', end - 1);
    const size_t from = start == std::string_view::npos ? 0 : start + 1;
    if (const std::optional<int> year = FolderYear(path.substr(from, end - from))) return year;
    if (start == std::string_view::npos) break;
    end = start;
  }
  return std::nullopt;
}

int RecordingYear(std::string_view path, std::time_t mtime, const TRecordingZone& zone) {
  if (const std::optional<int> year = YearFromFolders(path)) return *year;
  // The modification time as the name's clock showed it.
  const std::time_t on_name_clock = mtime - static_cast<std::time_t>(zone.OffsetMinutes) * 60;
  std::tm t{};
  if (::gmtime_r(&on_name_clock, &t) == nullptr) return kFirstArchiveYear;
  const int year = t.tm_year + 1900;
  const std::optional<TRecordingTime> named = NameMinute(path);
  return named && named->Month == 12 && t.tm_mon == 0 ? year - 1 : year;
}

std::optional<int> RecordingYear(const std::string& path, const TRecordingZone& zone) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return YearFromFolders(path);
  return RecordingYear(path, info.st_mtime, zone);
}

std::optional<int64_t> UtcSeconds(const TRecordingTime& time, const TRecordingZone& zone) {
  if (!ValidDate(time.Year, time.Month, time.Day)) return std::nullopt;
  const chr::sys_days date = chr::year(time.Year) / chr::month(static_cast<unsigned>(time.Month)) /
                             chr::day(static_cast<unsigned>(time.Day));
  const chr::sys_seconds moment =
      date + chr::hours(time.Hour) + chr::minutes(time.Minute + zone.OffsetMinutes);
  return moment.time_since_epoch().count();
}

TRecordingIdentity RunIdentity(std::string_view path, int year, const TRecordingZone& zone,
                               const platform::LocalDateTime& now) {
  TRecordingIdentity identity;
  identity.Minute = RecordingTime(path, now);
  identity.Minute.Year = year;
  identity.Zone = zone;
  const TRecordingTime utc = AddMinutes(identity.Minute, zone.OffsetMinutes);
  identity.StartUtc = *UtcSeconds(utc, TRecordingZone{});
  return identity;
}

std::optional<TRecordingIdentity> NamedIdentity(std::string_view path, int year, const TRecordingZone& zone) {
  std::optional<TRecordingTime> minute = NameMinute(path);
  if (!minute) return std::nullopt;
  minute->Year = year;
  const std::optional<int64_t> start = UtcSeconds(*minute, zone);
  if (!start) return std::nullopt;
  return TRecordingIdentity{*minute, zone, *start};
}

}  // namespace pellmark::recording
