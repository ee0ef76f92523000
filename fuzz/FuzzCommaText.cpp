// Comma text comes from the settings store, which an operator may edit by hand. Any text
// must read without failing, and what is read must survive writing and reading again, but for
// the one trailing empty entry that every write and read drops.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.hpp"
#include "core/CommaText.hpp"

namespace {

using pellmark::core::ReadCommaText;
using pellmark::core::WriteCommaText;
using Entries = std::vector<std::string>;

Entries AfterRoundTrip(Entries entries) {
  if (entries.size() > 1 && entries.back().empty()) entries.pop_back();
  return entries;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as text.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Entries read = ReadCommaText(text);
  Check(ReadCommaText(WriteCommaText(read)) == AfterRoundTrip(read));

  // The input as a list of entries, of any bytes.
  FuzzedDataProvider provider(data, size);
  Entries entries;
  while (provider.remaining_bytes() > 0) entries.push_back(provider.ConsumeRandomLengthString(64));
  const std::string written = WriteCommaText(entries);
  Check(ReadCommaText(written) == AfterRoundTrip(entries));
  // Writing what was read again gives the same text once the list has settled.
  const Entries settled = ReadCommaText(written);
  if (settled == entries) Check(WriteCommaText(settled) == written);
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
