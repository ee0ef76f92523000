#include "platform/Clock.hpp"

#include <ctime>

namespace pellmark::platform {

LocalDateTime TSystemClock::ToLocal(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Whole seconds toward minus infinity, so a moment before 1970 keeps a positive millisecond.
  const auto seconds = floor<std::chrono::seconds>(when);
  const std::time_t t = system_clock::to_time_t(seconds);
  LocalDateTime local;
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return local;
  local.year = tm.tm_year + 1900;
  local.month = tm.tm_mon + 1;
  local.day = tm.tm_mday;
  local.hour = tm.tm_hour;
  local.minute = tm.tm_min;
  local.second = tm.tm_sec;
  local.millisecond = static_cast<int>(duration_cast<milliseconds>(when - seconds).count());
  return local;
}

LocalDateTime TSystemClock::Now() const { return ToLocal(std::chrono::system_clock::now()); }

}  // namespace pellmark::platform
