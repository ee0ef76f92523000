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

#include "platform/UniqueFd.hpp"
#include "platform/WholeFile.hpp"

namespace pellmark::settings {

namespace fs = std::filesystem;
using platform::TReadStatus;
using platform::TUniqueFd;

namespace {

constexpr std::size_t kTemporarySuffixLength = 6;  // the XXXXXX of mkostemp

// The file a write must replace: a store reached through a symbolic link (say, into a folder
// of dot files) is replaced where it lives, and the link stays.
fs::path ResolveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target;
}

fs::path FolderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

std::string TemporaryPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixLength || name.substr(0, prefix.size()) != prefix)
    return false;
  for (const char c : name.substr(prefix.size())) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Temporary files of writers that died before their rename. Called under the store's lock, so
// no writer of ours is between its mkostemp and its flock; a file someone holds, or one newer
// than this write began, is left alone all the same. Failures here cost nothing but space.
void RemoveStaleTemporaries(const fs::path& target, const timespec& write_began) {
  const fs::path folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  std::error_code ec;
  for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename().string();
    if (!IsTemporaryName(name, prefix)) continue;
    const TUniqueFd fd(::open(entry->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !Before(opened.st_mtim, write_began)) {
      continue;
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a writer is still at it
    // Only the file just looked at, not one that took its name meanwhile.
    if (::lstat(entry->path().c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      ::unlink(entry->path().c_str());
    }
  }
}

WriteResult Failure(int error) { return WriteResult{error != 0 ? error : EIO}; }

WriteResult ReplaceFile(const fs::path& target, const std::string& text, mode_t mode) {
  const fs::path folder = FolderOf(target);
  const std::string pattern = (folder / (TemporaryPrefix(target) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  TUniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.Valid()) return Failure(errno);
  // Held until the file is renamed or removed, so a later write can tell it from a leftover.
  ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  const bool written =
      platform::WriteAll(fd.Get(), text) && ::fchmod(fd.Get(), mode) == 0 && ::fsync(fd.Get()) == 0;
  int error = written ? 0 : errno;
  if (!written || ::rename(name.data(), target.c_str()) != 0) {
    if (error == 0) error = errno;
    ::unlink(name.data());
    return Failure(error);
  }
  if (!fd.Close()) return Failure(errno);  // the store is replaced; the close is only reported
  // The rename itself reaches the disk with the folder; a failure here loses nothing.
  const TUniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
  return {};
}

WriteResult LockedUpdate(const fs::path& path, const std::function<void(RegistryDocument&)>& change) {
  timespec write_began{};
  ::clock_gettime(CLOCK_REALTIME, &write_began);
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
  RemoveStaleTemporaries(target, write_began);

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
  return ReplaceFile(target, doc.Serialize(), mode);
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
