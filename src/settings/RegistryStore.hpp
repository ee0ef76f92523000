#pragma once
// The per-user settings store shared by Pellmark and its companion programs: one text file in
// the syntax of RegistryDocument. Every read opens, reads and closes the file, so each one sees
// what the others last wrote; nothing is cached.
//
// A write takes an advisory lock (flock on "<file>.lock" beside the store), re-reads the file,
// changes only the values it writes, writes a temporary file in the same folder, flushes it to
// disk and renames it over the store: a crash never leaves a half-written store, and programs
// writing different values never lose each other's. Each flush can cost a busy disk a second,
// so values set together are written together (Update), and a write that leaves the text as
// it was does not replace the file at all. A missing, unreadable or malformed file
// reads as what it validly holds. Nothing here throws: a failed write says why (WriteResult)
// and leaves the previous file as it was; what a failure means is the caller's to decide. A
// write also fails, rather than replacing it, when the existing file cannot be read, so an
// unreadable store is never overwritten with less.
//
// Each write holds its temporary file ("." + the store's name + "." + six letters or digits)
// under an flock of its own while it lasts. A writer killed before its rename leaves that file
// behind; the next write removes every such file that no one holds and that is older than
// itself, so those leftovers never pile up.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/RegistryDocument.hpp"

namespace pellmark::settings {

// The outcome of a write: true when the store now holds it; else the errno of the first step
// that failed.
struct WriteResult {
  int error = 0;
  explicit operator bool() const noexcept { return error == 0; }
  // The system's text for the error ("No space left on device"); "" on success.
  std::string Reason() const;
};

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path path);

  // $QUENMOOR_REGISTRY when set and not empty; else $XDG_CONFIG_HOME/Quenmoor/registry.reg;
  // else ~/.config/Quenmoor/registry.reg ($HOME, or the password database).
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& Path() const { return path_; }

  // The whole store as it is now; an empty document when the file is missing or unreadable.
  RegistryDocument Read() const;

  bool KeyExists(std::string_view key) const;
  std::optional<RegistryValue> ReadValue(std::string_view key, std::string_view name) const;
  // A string or expandable-string value; nothing for a missing value or another type.
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  // A REG_DWORD value; nothing for a missing value or another type.
  std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view name) const;

  WriteResult WriteString(std::string_view key, std::string_view name, std::string_view text);
  WriteResult WriteDword(std::string_view key, std::string_view name, std::uint32_t number);
  // Applies `change` to the freshly re-read store under the lock and replaces the file once,
  // or not at all when the text comes out as it was. `change` should only set values; it must
  // not throw.
  WriteResult Update(const std::function<void(RegistryDocument&)>& change);

 private:
  std::filesystem::path path_;
};

}  // namespace pellmark::settings
