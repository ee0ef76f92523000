// File names come from any recorder and any user: every byte string must either give a valid
// date and time lying inside the name, or nothing; and the new name built from it must start
// with the eight digits the batch run reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/Importer.hpp"
#include "import/NamePatterns.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark::import;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (const std::optional<TNameTime> t = ParseNameTime(name)) {
    if (t->Position + t->Length > name.size() || t->Length == 0) __builtin_trap();
    if (t->Month < 1 || t->Month > 12 || t->Day < 1 || t->Day > 31 || t->Hour > 23 || t->Minute > 59 ||
        t->Second > 60)
      __builtin_trap();
  }
  const TStartTime start = StartTimeOf(name, 1718454780, 600.0, false);
  const std::string stem = OutputStem(name, start);
  if (stem.size() < 8) __builtin_trap();
  for (size_t i = 0; i < 8; ++i) {
    if (stem[i] < '0' || stem[i] > '9') __builtin_trap();
  }
  return 0;
}
