#pragma once
// A recording's identity, read from its path: the minute its name begins with (MMDDhhmm), the
// year (which such a name does not carry), the zone the name's time is in, and from these its
// start in UTC. The batch run, the archive, import and the decoder all read a recording
// through this one module, so they never disagree on when a recording was made.
//
// The minute. A controller's name begins MMDDhhmm; the rest of the name is free. Two readings:
//   - RecordingTime, the run's: fields are read in order, and from the first that is not all
//     digits on they come from now; a minute above 59 carries into the hour and an hour above
//     23 into the day; an impossible date becomes the first of the next month (after December:
//     of January). Its year is 2000 (a leap year, so 29 February exists).
//   - NameMinute, for those who need a real time (maps, import): all eight digits present and
//     a real month, day, hour and minute, or nothing.
// The year. The innermost folder of the path whose name is exactly four digits from 1978 to
// 2099 (archives are kept in year folders); else the year of the file's modification time in
// the name's zone, one less for a name of December written in January (a pass over New Year,
// or a December recording closed after midnight).
// The zone. UTC, or local time when "Use local time" is on: then the offset of the zone in
// force (UTC = the name's time + the offset, in minutes), as the controller takes it at start.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::recording {

inline constexpr int kFirstArchiveYear = 1978;
inline constexpr int kLastArchiveYear = 2099;

// The program whose stored settings say how recordings are named.
inline constexpr std::string_view kControllerProgram = "pellmark";

struct TRecordingTime {
  int Year = 2000;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  friend bool operator==(const TRecordingTime&, const TRecordingTime&) = default;
};

struct TRecordingZone {
  bool LocalTime = false;
  int32_t OffsetMinutes = 0;  // added to a name's time to give UTC
  friend bool operator==(const TRecordingZone&, const TRecordingZone&) = default;
};

// The offset in force in the zone: bias plus the standard or daylight bias; 0 when the query
// failed.
int32_t ZoneOffsetMinutes(const platform::TimeZoneInformation& zone);
TRecordingZone RecordingZone(bool use_local_time, const platform::TimeZoneInformation& zone);
// The zone the controller's stored "Use local time" gives (missing: off), with the zone now.
TRecordingZone StoredRecordingZone(const settings::RegistryStore& store,
                                   std::string_view program_name = kControllerProgram);

// The run's reading of the name of path (see above).
TRecordingTime RecordingTime(std::string_view path, const platform::LocalDateTime& now);
// The strict reading; year 2000.
std::optional<TRecordingTime> NameMinute(std::string_view path);

// The time shifted by whole minutes with full calendar carry (the year may change too).
TRecordingTime AddMinutes(const TRecordingTime& time, int32_t minutes);
// "%.2d%.2d%.2d%.2d" of month, day, hour and minute.
std::string TimeKey(const TRecordingTime& time);

// The year folder of the path (its file name is not looked at), or nothing.
std::optional<int> YearFromFolders(std::string_view path);
// The year by the rule above.
int RecordingYear(std::string_view path, std::time_t mtime, const TRecordingZone& zone);
// The same for a file on disk; nothing when the path has no year folder and the file cannot
// be looked at.
std::optional<int> RecordingYear(const std::string& path, const TRecordingZone& zone);

// Unix seconds of the time (its own year) in the zone; nothing for a date that does not exist
// in that year (29 February of a common year).
std::optional<int64_t> UtcSeconds(const TRecordingTime& time, const TRecordingZone& zone);

struct TRecordingIdentity {
  TRecordingTime Minute;  // the name's, in its zone, in Year
  TRecordingZone Zone;
  int64_t StartUtc = 0;  // Unix seconds
};

// The run's identity: the run's reading of the name in the year, shifted to UTC with full
// carry (29 February of a common year becomes 1 March).
TRecordingIdentity RunIdentity(std::string_view path, int year, const TRecordingZone& zone,
                               const platform::LocalDateTime& now);
// The strict identity; nothing when the name does not begin with a real MMDDhhmm of the year.
std::optional<TRecordingIdentity> NamedIdentity(std::string_view path, int year, const TRecordingZone& zone);

}  // namespace pellmark::recording
