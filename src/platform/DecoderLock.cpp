#include "platform/DecoderLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/RuntimeFolder.hpp"

namespace pellmark::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "Dunmerrow.lock";

[[noreturn]] void Fail(const std::string& what, int error) {
  throw EDecoderLockError("decoder lock: " + what + ": " + std::strerror(error));
}

bool ParseHex(std::string_view text, unsigned& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

fs::path DecoderLockPath() { return RuntimeFolder() / kLockName; }

TDecoderLock::TDecoderLock(TDecoderLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

TDecoderLock& TDecoderLock::operator=(TDecoderLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TDecoderLock::~TDecoderLock() { Release(); }

void TDecoderLock::Release() {
  // Closing the only descriptor of the open file drops the flock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

TDecoderLock TakeDecoderLock(std::optional<std::chrono::milliseconds> timeout) {
  return TakeDecoderLock(DecoderLockPath(), timeout);
}

TDecoderLock TakeDecoderLock(const fs::path& lock_file, std::optional<std::chrono::milliseconds> timeout) {
  const fs::path folder = lock_file.parent_path().empty() ? fs::path(".") : lock_file.parent_path();
  if (const std::string why = PrepareRuntimeFolder(folder); !why.empty()) {
    throw EDecoderLockError("decoder lock: " + why);
  }
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) Fail("cannot open " + lock_file.string(), errno);
  TDecoderLock lock(lock_file, fd);
  if (!timeout) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) Fail("cannot lock " + lock_file.string(), errno);
    }
    return lock;
  }
  // flock has no timeout of its own: poll, quickly at first so a short wait stays short.
  const auto deadline = std::chrono::steady_clock::now() + *timeout;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) Fail("cannot lock " + lock_file.string(), errno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      throw EDecoderLockTimeout("decoder lock: another decoder still holds " + lock_file.string() +
                                " after " + std::to_string(timeout->count()) + " ms");
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

bool LocksListFile(std::string_view proc_locks, dev_t device, ino_t inode) {
  const unsigned want_major = major(device), want_minor = minor(device);
  std::istringstream lines{std::string(proc_locks)};
  std::string line;
  while (std::getline(lines, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF"; a waiter's line has "->" after the id.
    std::istringstream fields(line);
    std::string field;
    bool waiter = false;
    while (fields >> field) {
      if (field == "->") waiter = true;
      const size_t first = field.find(':'), second = field.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos || first == 0) continue;
      unsigned file_major = 0, file_minor = 0;
      unsigned long long file_inode = 0;
      const std::string_view rest = std::string_view(field).substr(second + 1);
      const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), file_inode);
      if (!ParseHex(std::string_view(field).substr(0, first), file_major) ||
          !ParseHex(std::string_view(field).substr(first + 1, second - first - 1), file_minor) ||
          ec != std::errc() || end != rest.data() + rest.size()) {
        continue;
      }
      if (!waiter && file_major == want_major && file_minor == want_minor && file_inode == inode) return true;
      break;
    }
  }
  return false;
}

bool LockedByTryLock(const fs::path& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool refused = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops the shared lock if it was granted
  return refused;
}

std::optional<TProcLocks> ReadProcLocks(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  TProcLocks locks;
  // The kernel makes each read from one look at its list of locks, but at most a page of
  // lines at a time; the next read starts that many lines into the list as it is then, so
  // a lock can be missed or listed twice when locks come and go meanwhile. One read that is
  // well short of a page (a line is far shorter than the slack) was the whole list at once.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  constexpr size_t kSlack = 512;
  std::string buffer(std::max<size_t>(page, 1 << 16), '\0');
  int pieces = 0;
  bool failed = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) break;
    if (++pieces == 1 && static_cast<size_t>(got) + kSlack > page) locks.Whole = false;
    locks.Text.append(buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  if (failed) return std::nullopt;
  if (pieces > 1) locks.Whole = false;
  return locks;
}

bool DecoderRunning() { return DecoderRunning(DecoderLockPath()); }

bool DecoderRunning(const fs::path& lock_file) {
  struct stat st {};
  if (::stat(lock_file.c_str(), &st) != 0) return false;
  const std::optional<TProcLocks> locks = ReadProcLocks();
  if (locks) {
    // A listed lock was held when its piece was read. An unlisted one may only have slipped
    // between two pieces; then the try-lock, which cannot miss it, decides.
    if (LocksListFile(locks->Text, st.st_dev, st.st_ino)) return true;
    if (locks->Whole) return false;
  }
  return LockedByTryLock(lock_file);
}

}  // namespace pellmark::platform
