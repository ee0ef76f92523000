#pragma once
// Waiting, behind an interface so a run's waits can be shortened in tests: the caller counts
// the milliseconds it asked for, the sleeper decides how long it really sleeps.
#include <cstdint>

namespace pellmark::platform {

class ISleep {
 public:
  virtual ~ISleep() = default;
  // Blocks the calling thread for about `ms` milliseconds; 0 or less returns at once.
  virtual void Sleep(std::int32_t ms) = 0;
};

// Sleeps the requested time multiplied by `scale` (1 = real time; 0.001 turns a requested
// second into a millisecond; 0 never sleeps). A negative scale counts as 0.
class TSleeper : public ISleep {
 public:
  explicit TSleeper(double scale = 1.0);
  void Sleep(std::int32_t ms) override;
  double Scale() const { return scale_; }

 private:
  double scale_;
};

}  // namespace pellmark::platform
