/*
 * Guards a pair of folders with flock locks that are tried, never waited for. TryAcquire makes
 * both paths canonical, prepares the runtime folder, then opens and locks one file per distinct
 * folder, gathering descriptors in a local list that moves into the result only when all are
 * locked. A failure on the way closes what was gathered and returns the reason instead. The open
 * descriptors are the lock, so moving them moves ownership, and closing them gives it up.
 */
#include "platform/RunLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/RuntimeFolder.hpp"

namespace pellmark::platform {

namespace fs = std::filesystem;

namespace {

// FNV-1a: stable across programs and builds, unlike std::hash, so every program that takes
// part finds the same file.
uint64_t Fnv1a(const std::string& text) {
  // Every program taking part must compute the same value, so neither the constants nor the order
  // (xor, then multiply) may change. The product wraps modulo 2^64 as intended, and the unsigned
  // char keeps bytes above 127 from being sign-extended.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

fs::path Canonical(const fs::path& folder) {
  std::error_code ec;
  // Resolves links in the part of the path that exists and tidies the rest as text, so a folder
  // not made yet still gets a name.
  fs::path canonical = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) canonical = fs::absolute(folder, ec).lexically_normal();
  // "/data/" and "/data" are one folder.
  if (!canonical.has_filename() && canonical.has_parent_path() && canonical != canonical.root_path()) {
    canonical = canonical.parent_path();
  }
  return canonical;
}

// What the holder wrote: "pid\nfolder\n"; empty when it is not there (yet).
std::string HolderText(int fd) {
  // Only the first line matters, so a folder cut off by the small buffer does no harm:
  // "4321\n/data\n" gives "4321". Without a newline the number may be incomplete and is not used.
  char buffer[64] = {};
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0) return {};
  std::string text(buffer, static_cast<size_t>(got));
  const size_t end = text.find('\n');
  if (end == std::string::npos || end == 0) return {};
  text.resize(end);
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
  }
  return text;
}

void Close(std::vector<int>& fds) {
  // Closing the only descriptor of the open file drops its flock.
  for (const int fd : fds) ::close(fd);
  fds.clear();
}

}  // namespace

fs::path TRunLock::LockFileFor(const fs::path& folder) {
  char name[32];
  std::snprintf(name, sizeof name, "Run-%016llx.lock",
                static_cast<unsigned long long>(Fnv1a(Canonical(folder).string())));
  return RuntimeFolder() / name;
}

TRunLock TRunLock::TryAcquire(const fs::path& source_dir, const fs::path& dest_dir, TMode mode) {
  const bool shared = mode == TMode::rmShared;
  TRunLock lock;
  std::vector<fs::path> folders{Canonical(source_dir)};
  // The same folder must be locked once only: flock treats two opens of a file as separate holders
  // even within one process, so an exclusive run would refuse itself.
  if (Canonical(dest_dir) != folders.front()) folders.push_back(Canonical(dest_dir));
  if (const std::string why = PrepareRuntimeFolder(RuntimeFolder()); !why.empty()) {
    lock.refusal_ = "cannot take the run lock: " + why;
    return lock;
  }
  std::vector<int> fds;
  for (const fs::path& folder : folders) {
    const fs::path file = LockFileFor(folder);
    // With O_CLOEXEC a program we start does not inherit the descriptor, which would keep the lock
    // held after we close ours.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      lock.refusal_ = "cannot take the run lock " + file.string() + ": " + std::strerror(errno);
      Close(fds);
      return lock;
    }
    int result = 0;
    while ((result = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      // Saved at once, since the calls below may change errno.
      const int error = errno;
      if (error == EWOULDBLOCK) {
        const std::string pid = HolderText(fd);
        lock.refusal_ = "another run" + (pid.empty() ? std::string() : " (process " + pid + ")") +
                        " is working on " + folder.string() + "; this one stops without touching it";
      } else {
        lock.refusal_ = "cannot take the run lock " + file.string() + ": " + std::strerror(error);
      }
      ::close(fd);
      Close(fds);
      return lock;
    }
    // Ours now: say who holds it for the next one that asks (a shared holder leaves what the
    // first of its kind wrote).
    const std::string holder = std::to_string(::getpid()) + "\n" + folder.string() + "\n";
    if (!shared && ::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, holder.data(), holder.size(), 0);
    // A descriptor joins the list only once locked; a refused one is closed separately above.
    fds.push_back(fd);
  }
  lock.fds_ = std::move(fds);
  return lock;
}

TRunLock::TRunLock(TRunLock&& other) noexcept
    : fds_(std::exchange(other.fds_, {})), refusal_(std::move(other.refusal_)) {}

TRunLock& TRunLock::operator=(TRunLock&& other) noexcept {
  // Locks held here are dropped before the new ones come in; the test keeps a self-move from
  // releasing its own.
  if (this != &other) {
    Release();
    fds_ = std::exchange(other.fds_, {});
    refusal_ = std::move(other.refusal_);
  }
  return *this;
}

TRunLock::~TRunLock() { Release(); }

void TRunLock::Release() { Close(fds_); }

}  // namespace pellmark::platform
