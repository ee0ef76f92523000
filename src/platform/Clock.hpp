#pragma once
// The current local date and time, behind an interface so tests can fix "now".
#include <chrono>

namespace pellmark::platform {

struct LocalDateTime {
  int year = 2000;  // e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..60
  int millisecond = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class IClock {
 public:
  virtual ~IClock() = default;
  virtual LocalDateTime Now() const = 0;
};

// The system clock in the local time zone (localtime_r). Should the C library refuse the
// time, it gives 2000-01-01 00:00:00.
class TSystemClock : public IClock {
 public:
  LocalDateTime Now() const override;
  // The same conversion for any moment, so it can be tested.
  static LocalDateTime ToLocal(std::chrono::system_clock::time_point when);
};

// Always the time it was given; for tests and reproducible runs.
class TFixedClock : public IClock {
 public:
  explicit TFixedClock(LocalDateTime now) : now_(now) {}
  LocalDateTime Now() const override { return now_; }
  void Set(LocalDateTime now) { now_ = now; }

 private:
  LocalDateTime now_;
};

}  // namespace pellmark::platform
