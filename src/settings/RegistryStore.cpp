#include "settings/RegistryStore.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pellmark::settings {

namespace fs = std::filesystem;

namespace {

enum class ReadResult { Ok, Missing, Failed };

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

ReadResult ReadWholeFile(const fs::path& path, std::string& bytes, mode_t* mode = nullptr) {
  bytes.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Failed;
  if (mode) *mode = st.st_mode & 07777;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::Failed;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return ReadResult::Ok;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file a write must replace: a store reached through a symbolic link (say, into a folder
// of dot files) is replaced where it lives, and the link stays.
fs::path ResolveTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target;
}

bool ReplaceFile(const fs::path& target, const std::string& text, mode_t mode) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.Get() < 0) return false;
  const bool written = WriteAll(fd.Get(), text) && ::fchmod(fd.Get(), mode) == 0 && ::fsync(fd.Get()) == 0;
  if (!fd.Close() || !written || ::rename(name.data(), target.c_str()) != 0) {
    ::unlink(name.data());
    return false;
  }
  // The rename itself reaches the disk with the folder; a failure here loses nothing.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
  return true;
}

}  // namespace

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
  std::string bytes;
  if (ReadWholeFile(path_, bytes) != ReadResult::Ok) return RegistryDocument();
  return RegistryDocument::Parse(bytes);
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

bool RegistryStore::WriteString(std::string_view key, std::string_view name, std::string_view text) {
  return Update([&](RegistryDocument& doc) { doc.SetString(key, name, text); });
}

bool RegistryStore::WriteDword(std::string_view key, std::string_view name, std::uint32_t number) {
  return Update([&](RegistryDocument& doc) { doc.SetDword(key, name, number); });
}

bool RegistryStore::Update(const std::function<void(RegistryDocument&)>& change) {
  try {
    if (path_.empty()) return false;
    const fs::path target = ResolveTarget(path_);
    if (target.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(target.parent_path(), ec);
      if (ec) return false;
    }

    fs::path lockPath = target;
    lockPath += ".lock";
    Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) return false;
    while (::flock(lock.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) return false;
    }

    // Re-read under the lock: whatever another program wrote since our last read stays.
    std::string bytes;
    mode_t mode = 0600;
    RegistryDocument doc;
    switch (ReadWholeFile(target, bytes, &mode)) {
      case ReadResult::Ok:
        doc = RegistryDocument::Parse(bytes);
        break;
      case ReadResult::Missing:
        break;
      case ReadResult::Failed:
        return false;
    }
    change(doc);
    return ReplaceFile(target, doc.Serialize(), mode);
  } catch (...) {
    return false;
  }
}

}  // namespace pellmark::settings
