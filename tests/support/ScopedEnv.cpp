/*
 * Changes environment variables and remembers their former values, so that Restore, called
 * directly or by the destructor, can put them back.
 */
#include "support/ScopedEnv.hpp"

#include <algorithm>
#include <cstdlib>

namespace pellmark::test {

void ScopedEnv::Set(const char* name, const char* value) {
  const bool seen =
      std::any_of(saved_.begin(), saved_.end(), [name](const auto& s) { return s.first == name; });
  if (!seen) {
    const char* old = std::getenv(name);
    // An empty optional marks a variable that was unset, as distinct from one set to "".
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
  }
  value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
}

void ScopedEnv::Restore() {
  for (const auto& [name, value] : saved_) {
    value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }
  saved_.clear();
}

}  // namespace pellmark::test
