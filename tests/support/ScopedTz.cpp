#include "support/ScopedTz.hpp"

#include <time.h>

namespace pellmark::test {

ScopedTz::ScopedTz(const char* tz) : env_("TZ", tz) { ::tzset(); }

ScopedTz::~ScopedTz() {
  // Back first, then read again: the C library keeps the zone it last read.
  env_.Restore();
  ::tzset();
}

}  // namespace pellmark::test
