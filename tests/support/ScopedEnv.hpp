#pragma once
// Environment variables changed for one test: each is put back, set or unset, as it was
// before its first change here, when the object goes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellmark::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // Sets name to value at once (a null value unsets it).
  ScopedEnv(const char* name, const char* value) { Set(name, value); }
  ~ScopedEnv() { Restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // A null value unsets the variable.
  void Set(const char* name, const char* value);
  void Unset(const char* name) { Set(name, nullptr); }
  // Puts every variable back now, as the object's end would.
  void Restore();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace pellmark::test
