#pragma once
// Selects a time zone (a TZ value) for one test and puts the process's zone back afterwards.
#include "support/ScopedEnv.hpp"

namespace pellmark::test {

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz);
  ~ScopedTz();
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  ScopedEnv env_;
};

}  // namespace pellmark::test
