/*
 * Polls with 5 ms pauses on the steady clock, testing the condition before the deadline, so even a
 * zero limit tries it once.
 */
#include "support/WaitUntil.hpp"

#include <thread>

namespace pellmark::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace pellmark::test
