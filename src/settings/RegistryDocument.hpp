#pragma once
// The settings store's text, held as the lines it was read from. The syntax is that of a
// registry export: a signature line ("REGEDIT4", or "Windows Registry Editor Version 5.00"),
// key sections "[HKEY_CURRENT_USER\Software\Quenmoor\pellmark]" and value lines
//   "SourcePath"="/data/wav"          string; \\ and \" are the only escapes
//   "UseLocalTime"=dword:00000001     32-bit integer, one to eight hex digits
//   "Name"=hex(2):41,00,00,00         typed bytes, lines may continue with a final backslash
// hex(1) and hex(2) read as strings and hex(4) as an integer; every other type (binary,
// multi-string, 64-bit ...) is known to exist but reads as neither. Key and value names
// compare case-insensitively (ASCII letters) and keep the spelling they were written with;
// "@" is the unnamed value. A later value of the same name wins, as when importing.
//
// Parsing never fails: the bytes may be UTF-8 (with or without a byte-order mark) or UTF-16LE
// (with a byte-order mark, as exports from the Windows registry editor are), and any line that
// is not understood - comments, deletions, malformed values, keys of other roots - is ignored
// when reading and written back unchanged, so rewriting one value never loses what other
// programs keep in the same file. Serialize always produces UTF-8.
//
// Key paths given to the accessors are paths under HKEY_CURRENT_USER, e.g.
// "\Software\Quenmoor\App Paths" (trailing backslash optional); "HKEY_CURRENT_USER\Software"
// may also name the root. Other roots (HKEY_LOCAL_MACHINE ...) are kept but never read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::settings {

enum class RegistryType {
  String,        // REG_SZ
  ExpandString,  // REG_EXPAND_SZ; read unchanged, no variables are expanded
  Dword,         // REG_DWORD
  Other,         // any other type: the value exists but is neither string nor integer
};

struct RegistryValue {
  RegistryType type = RegistryType::String;
  std::string text;          // String and ExpandString, UTF-8
  std::uint32_t number = 0;  // Dword

  static RegistryValue String(std::string text) { return {RegistryType::String, std::move(text), 0}; }
  static RegistryValue Dword(std::uint32_t number) { return {RegistryType::Dword, {}, number}; }
  bool IsString() const { return type == RegistryType::String || type == RegistryType::ExpandString; }
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// One value as a listing of the document shows it (the effective value of each name).
struct RegistryEntry {
  std::string key;   // path under HKEY_CURRENT_USER as written in the file, e.g. "\Software\Quenmoor\x"
  std::string name;  // as written; "" for the unnamed value
  RegistryValue value;
  friend bool operator==(const RegistryEntry&, const RegistryEntry&) = default;
};

class RegistryDocument {
 public:
  // An empty store: the signature line "REGEDIT4" and nothing else.
  RegistryDocument();

  static RegistryDocument Parse(std::string_view bytes);
  std::string Serialize() const;

  // A key exists when it has a section or when any key below it has one.
  bool KeyExists(std::string_view key) const;
  std::optional<RegistryValue> Find(std::string_view key, std::string_view name) const;

  // Sets one value, creating its key when missing. Only that value's line changes; an existing
  // value keeps its name's spelling and its place.
  void SetString(std::string_view key, std::string_view name, std::string_view text);
  void SetDword(std::string_view key, std::string_view name, std::uint32_t number);

  // Every effective value under HKEY_CURRENT_USER, in file order of their first appearance.
  std::vector<RegistryEntry> Entries() const;

 private:
  struct Line {
    std::string raw;   // the text as read (continuations joined with '\n'), or as generated
    int section = -1;  // index into sections_, -1 before the first section
    bool is_value = false;
    bool open_end = false;  // a byte list whose continuation was cut off by the end of the file
    std::string name{};     // value lines only
    RegistryValue value{};
  };
  struct Section {
    std::vector<std::string> path;  // segments after the root, as written
    bool current_user = false;      // under HKEY_CURRENT_USER and not a deletion
  };

  void Set(std::string_view key, std::string_view name, const RegistryValue& value);
  int FindSection(const std::vector<std::string>& path) const;
  int FindLine(const std::vector<std::string>& path, std::string_view name) const;

  bool version5_ = false;
  bool crlf_ = false;  // lines end in CR LF, as in files from Windows  // hex(1)/hex(2) bytes are UTF-16LE
                       // rather than 8-bit
  std::vector<Line> lines_;
  std::vector<Section> sections_;
};

}  // namespace pellmark::settings
