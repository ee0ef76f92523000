#include "settings/RegistryStore.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WholeFile.hpp"

namespace pellmark::settings {

namespace fs = std::filesystem;
using platform::TReadStatus;
using platform::TUniqueFd;

namespace {

// The file a write must replace: a store reached through a symbolic link (say, into a folder
// of dot files) is replaced where it lives, and the link stays.
fs::path ResolveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target;
}

WriteResult Failure(int error) { return WriteResult{error != 0 ? error : EIO}; }

WriteResult ReplaceFile(const fs::path& target, const std::string& text, mode_t mode) {
  try {
    platform::TAtomicFile file(target.string(), platform::TAtomicMode::amReplace, mode);
    file.Write(text);
    file.Commit();
  } catch (const platform::EAtomicFileError& e) {
    return Failure(e.Error());
  }
  return {};
}

WriteResult LockedUpdate(const fs::path& path, const std::function<void(RegistryDocument&)>& change) {
  const fs::path target = ResolveTarget(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Failure(ec.value());
  }

  fs::path lock_path = target;
  lock_path += ".lock";
  const TUniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.Valid()) return Failure(errno);
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Failure(errno);
  }

  // Re-read under the lock: whatever another program wrote since our last read stays.
  const platform::TWholeFile file = platform::ReadWholeFile(target.string());
  RegistryDocument doc;
  mode_t mode = 0600;
  switch (file.Status) {
    case TReadStatus::rsOk:
      doc = RegistryDocument::Parse(file.Bytes);
      mode = file.Mode;
      break;
    case TReadStatus::rsMissing:
      break;
    case TReadStatus::rsFailed:
      return Failure(file.Error);
  }
  change(doc);
  std::string text = doc.Serialize();
  if (file.Status == TReadStatus::rsOk && text == file.Bytes) {
    // The store already holds every value: replacing it would cost a flush to disk and
    // change nothing. What killed writers left still goes, as a replacement would see to.
    platform::RemoveStaleTemporaries(target.string());
    return {};
  }
  return ReplaceFile(target, text, mode);
}

}  // namespace

std::string WriteResult::Reason() const { return error == 0 ? std::string() : std::strerror(error); }

RegistryStore::RegistryStore(fs::path path) : path_(std::move(path)) {}

fs::path RegistryStore::DefaultPath() {
  if (const char* overridden = std::getenv("QUENMOOR_REGISTRY"); overridden && *overridden) {
    return fs::path(overridden);
  }
  const fs::path relative = fs::path("Quenmoor") / "registry.reg";
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return fs::path(config) / relative;
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return {};
  return fs::path(home) / ".config" / relative;
}

RegistryDocument RegistryStore::Read() const {
  if (path_.empty()) return RegistryDocument();
  const platform::TWholeFile file = platform::ReadWholeFile(path_.string());
  if (file.Status != TReadStatus::rsOk) return RegistryDocument();
  return RegistryDocument::Parse(file.Bytes);
}

bool RegistryStore::KeyExists(std::string_view key) const { return Read().KeyExists(key); }

std::optional<RegistryValue> RegistryStore::ReadValue(std::string_view key, std::string_view name) const {
  return Read().Find(key, name);
}

std::optional<std::string> RegistryStore::ReadString(std::string_view key, std::string_view name) const {
  auto value = ReadValue(key, name);
  if (!value || !value->IsString()) return std::nullopt;
  return std::move(value->text);
}

std::optional<std::uint32_t> RegistryStore::ReadDword(std::string_view key, std::string_view name) const {
  auto value = ReadValue(key, name);
  if (!value || value->type != RegistryType::Dword) return std::nullopt;
  return value->number;
}

WriteResult RegistryStore::WriteString(std::string_view key, std::string_view name, std::string_view text) {
  return Update([&](RegistryDocument& doc) { doc.SetString(key, name, text); });
}

WriteResult RegistryStore::WriteDword(std::string_view key, std::string_view name, std::uint32_t number) {
  return Update([&](RegistryDocument& doc) { doc.SetDword(key, name, number); });
}

WriteResult RegistryStore::Update(const std::function<void(RegistryDocument&)>& change) {
  if (path_.empty()) return Failure(ENOENT);
  // Memory is all that can run out on the way; everything else reports by value.
  try {
    return LockedUpdate(path_, change);
  } catch (const std::bad_alloc&) {
    return Failure(ENOMEM);
  }
}

}  // namespace pellmark::settings
