#include "platform/Sleep.hpp"

#include <chrono>
#include <thread>

namespace pellmark::platform {

// Written so that a NaN scale also becomes 0.
TSleeper::TSleeper(double scale) : scale_(scale > 0 ? scale : 0) {}

void TSleeper::Sleep(std::int32_t ms) {
  if (ms <= 0 || scale_ == 0) return;
  // 5 ms at scale 0.5 gives 2.5 ms, slept as 2500 microseconds; smaller fractions are cut off.
  const std::chrono::duration<double, std::milli> wanted(static_cast<double>(ms) * scale_);
  std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(wanted));
}

}  // namespace pellmark::platform
