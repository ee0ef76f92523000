#pragma once

#include <chrono>
#include <functional>

namespace pellmark::test {

// Polls the condition until it holds or the time runs out, and says which came first. The
// time is only a limit against a hung test: a test waits for its event, never for the time.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace pellmark::test
