// The settings store's parser on arbitrary bytes. Besides not crashing, a store must read the
// same after it is written back, and setting values must change those values and no others:
// every write of the program re-reads and rewrites the whole file.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzSupport.hpp"
#include "settings/RegistryDocument.hpp"

using pellmark::settings::RegistryDocument;
using pellmark::settings::RegistryValue;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RegistryDocument doc = RegistryDocument::Parse(bytes);
  const auto entries = doc.Entries();
  Check(RegistryDocument::Parse(doc.Serialize()).Entries() == entries);

  // Overwrite the first value found (if any) and add three new ones.
  auto expected = entries;
  const std::string_view new_key = "\\Software\\Quenmoor\\fuzz";
  if (!expected.empty()) {
    doc.SetString(expected.front().key, expected.front().name, "a \"quoted\" C:\\path\\");
    expected.front().value = RegistryValue::String("a \"quoted\" C:\\path\\");
  }
  doc.SetDword(new_key, "Flag", 0xDEADBEEFu);
  doc.SetString(new_key, "Lines", "one\r\ntwo");
  doc.SetString(new_key, "", "");
  const RegistryDocument back = RegistryDocument::Parse(doc.Serialize());
  Check(back.Find(new_key, "flag") == RegistryValue::Dword(0xDEADBEEFu));
  Check(back.Find(new_key, "LINES") == RegistryValue::String("one\r\ntwo"));
  Check(back.Find(new_key, "") == RegistryValue::String(""));
  for (const auto& entry : expected) {
    if (!SameKey(entry.key, new_key)) Check(back.Find(entry.key, entry.name) == entry.value);
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
