#include "import/NamePatterns.hpp"

#include <time.h>

#include <array>
#include <cstdint>

#include "core/CivilDate.hpp"
#include "recording/RecordingIdentity.hpp"

namespace pellmark::import {

namespace {

// Most specific first: with seconds before without, separated before run together, so that
// the longest reading of a name wins.
constexpr std::array<TNamePattern, 9> kPatterns = {{
    {"YYYY~MM~DD~hh~mm~ssZ", "ISO 8601 and its relatives", "2024-06-15T12:33:00Z.wav", false},
    {"YYYY~MM~DD~hh~mmZ", "ISO-like dates without seconds", "2024-06-15 12-33.wav", false},
    {"YYYYMMDD~hhmmssZ", "gqrx, SDR#, HDSDR, compact ISO 8601",
     "gqrx_20240615_123300_137100000.wav, SDRSharp_20200906_225810Z_137620000Hz_AF.wav", false},
    {"YYYYMMDD~hhmmZ", "scripts around rtl_fm and sox", "noaa19-20240615-1233.wav", false},
    {"YYYYMMDDhhmmssZ", "recorders that run the digits together", "20240615123300.wav", false},
    {"YYYYMMDDhhmm", "the same without seconds", "noaa-15-202406151233.wav", false},
    {"hh~mm~ss~DD~MM~YYYY", "SDR++", "audio_137100000Hz_12-33-00_15-06-2024.wav", false},
    {"UUUUUUUUUU", "a Unix time (UTC)", "rtl_1718454780.wav", false},
    {"MMDDhhmm", "Pellmark's own names (no year)", "06151233.wav", true},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) {
  return c == '-' || c == '_' || c == '.' || c == ':' || c == ' ' || c == 'T' || c == 't';
}

struct TFields {
  int Year = -1, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  int64_t Unix = -1;
  bool Utc = false;
};

int* FieldOf(TFields& f, char letter) {
  switch (letter) {
    case 'Y':
      return &f.Year;
    case 'M':
      return &f.Month;
    case 'D':
      return &f.Day;
    case 'h':
      return &f.Hour;
    case 'm':
      return &f.Minute;
    case 's':
      return &f.Second;
    default:
      return nullptr;
  }
}

// The shape matched at pos: the length of the text it covers, or 0.
size_t MatchAt(std::string_view shape, std::string_view name, size_t pos, TFields& f) {
  size_t i = pos;
  for (const char letter : shape) {
    if (letter == 'Z') {
      if (i < name.size() && Lower(name[i]) == 'z') {
        f.Utc = true;
        ++i;
      }
      continue;
    }
    if (i >= name.size()) return 0;
    const char c = name[i];
    if (letter == 'U') {
      if (!IsDigit(c)) return 0;
      f.Unix = (f.Unix < 0 ? 0 : f.Unix * 10) + (c - '0');
    } else if (int* field = FieldOf(f, letter)) {
      if (!IsDigit(c)) return 0;
      *field = (*field < 0 ? 0 : *field * 10) + (c - '0');
    } else if (letter == '~') {
      if (!IsSeparator(c)) return 0;
    } else if (Lower(c) != Lower(letter)) {
      return 0;
    }
    ++i;
  }
  if (i < name.size() && IsDigit(name[i])) return 0;
  return i - pos;
}

// Unix times from 2000 to 2100: a ten-digit number outside them is something else.
constexpr int64_t kFirstUnixTime = 946684800;
constexpr int64_t kLastUnixTime = 4102444800;

bool Valid(TFields& f) {
  if (f.Unix >= 0) {
    if (f.Unix < kFirstUnixTime || f.Unix >= kLastUnixTime) return false;
    const time_t t = static_cast<time_t>(f.Unix);
    struct tm utc {};
    if (::gmtime_r(&t, &utc) == nullptr) return false;
    f.Year = utc.tm_year + 1900;
    f.Month = utc.tm_mon + 1;
    f.Day = utc.tm_mday;
    f.Hour = utc.tm_hour;
    f.Minute = utc.tm_min;
    f.Second = utc.tm_sec;
    f.Utc = true;
    return true;
  }
  if (f.Year >= 0 && (f.Year < 1970 || f.Year > 2100)) return false;
  // Without a year, 29 February is allowed: it may have been a leap year.
  if (!core::IsValidDate(f.Year >= 0 ? f.Year : 2000, f.Month, f.Day)) return false;
  return f.Hour <= 23 && f.Minute <= 59 && f.Second <= 60;
}

// The controller's own name, read as the controller reads it: the length of its MMDDhhmm, or 0.
size_t ControllerName(std::string_view name, TFields& f) {
  const std::optional<recording::TRecordingTime> minute = recording::NameMinute(name);
  if (!minute || (name.size() > 8 && IsDigit(name[8]))) return 0;
  f.Month = minute->Month;
  f.Day = minute->Day;
  f.Hour = minute->Hour;
  f.Minute = minute->Minute;
  return 8;
}

}  // namespace

std::span<const TNamePattern> NamePatterns() { return kPatterns; }

std::optional<TNameTime> ParseNameTime(std::string_view name) {
  for (const TNamePattern& pattern : kPatterns) {
    const size_t last = pattern.AtStart ? 0 : name.size();
    for (size_t pos = 0; pos <= last && pos < name.size(); ++pos) {
      if (pos > 0 && IsDigit(name[pos - 1])) continue;
      TFields f;
      const size_t length = pattern.AtStart ? ControllerName(name, f) : MatchAt(pattern.Shape, name, pos, f);
      if (length == 0 || !Valid(f)) continue;
      TNameTime time;
      time.Year = f.Year < 0 ? 0 : f.Year;
      time.Month = f.Month;
      time.Day = f.Day;
      time.Hour = f.Hour;
      time.Minute = f.Minute;
      time.Second = f.Second;
      time.Utc = f.Utc;
      time.Position = pos;
      time.Length = length;
      time.Pattern = &pattern;
      return time;
    }
  }
  return std::nullopt;
}

}  // namespace pellmark::import
