#include "platform/AtomicFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/FileOps.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WholeFile.hpp"

namespace pellmark::platform {

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomLength = 6;
// Room in a 255-byte name for the dot, the pid (up to 10 digits), the random part and the
// suffix, with their dots: longer target names are cut in the temporary's name.
constexpr size_t kLongestNamePart = 255 - (1 + 1 + 10 + 1 + kRandomLength + kSuffix.size());
constexpr int kNameAttempts = 100;

// What a kill between two files leaves can only be tested at a point named exactly, so a
// process may be asked, through the environment, to die there as kill -9 would kill it.
void KillPointReached(const char* ending, const std::string& path) {
  if (ending == nullptr || *ending == '\0') return;
  const std::string_view name(path), end(ending);
  if (name.size() >= end.size() && name.substr(name.size() - end.size()) == end) ::raise(SIGKILL);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : path.substr(0, slash);
}

// ".<name>." with the name cut to fit; every temporary of the target begins with it.
std::string TemporaryPrefix(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "." + name.substr(0, kLongestNamePart) + ".";
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kRandomLength] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Only uniqueness matters here (O_EXCL makes the file), not secrecy.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                             static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&now));
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >>= 5);
  }
  std::string text;
  for (const unsigned char b : bytes) text += kLetters[b % (sizeof kLetters - 1)];
  return text;
}

// The pid in a temporary's name, when the name is one of the target's temporaries.
std::optional<pid_t> WriterOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  name.remove_suffix(kSuffix.size());
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != kRandomLength)
    return std::nullopt;
  for (const char c : name.substr(dot + 1)) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return std::nullopt;
  }
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dot, pid);
  if (error != std::errc() || end != name.data() + dot || pid <= 0) return std::nullopt;
  return pid;
}

// The pid in the name of any target's temporary: ".<name>.<pid>.<letters>.tmp".
std::optional<pid_t> WriterOfAny(std::string_view name) {
  if (!name.ends_with(kSuffix)) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  if (stem.size() < kRandomLength + 1) return std::nullopt;
  const size_t pid_end = stem.size() - kRandomLength - 1;
  if (stem[pid_end] != '.') return std::nullopt;
  const size_t pid_dot = stem.rfind('.', pid_end - 1);
  // Hidden, with a name of at least one character before the pid.
  if (pid_end == 0 || pid_dot == std::string_view::npos || pid_dot < 2 || stem[0] != '.') return std::nullopt;
  return WriterOf(name, stem.substr(0, pid_dot + 1));
}

bool ProcessGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void SyncFolder(const std::string& folder) {
  // The new name reaches the disk with the folder; a failure here loses nothing written.
  const TUniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
}

// Removes the files of the folder whose names give a writer (writer_of) that is gone and that no
// one holds locked; the same file only, never one that took its name meanwhile.
template <typename TWriterOf>
int RemoveLeftovers(const std::string& folder, const TWriterOf& writer_of, bool* read) noexcept {
  int removed = 0;
  try {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::optional<pid_t> writer = writer_of(std::string_view(entry->d_name));
      if (!writer || !ProcessGone(*writer)) continue;
      const std::string path = folder + "/" + entry->d_name;
      const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat opened {};
      struct stat named {};
      if (!fd.Valid() || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
      // Held by a writer the pid does not show (another PID namespace, another host).
      if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
      // Only the file just looked at, not one that took its name meanwhile.
      if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
          named.st_ino == opened.st_ino && ::unlink(path.c_str()) == 0)
        ++removed;
    }
    ::closedir(dir);
    if (read != nullptr) *read = true;
  } catch (...) {
    // Out of memory: the leftovers wait for the next writer.
  }
  return removed;
}

// Leftovers only come from writers that were killed, and a folder's are all removed at once,
// whatever file they were for: reading a folder of 100000 pictures for every picture written
// into it would make a run over it quadratic. So a process reads each folder once, on its first
// named write there; what writers killed later leave waits for the next process.
void RemoveLeftoversOnce(const std::string& folder) noexcept {
  struct TSwept {
    pid_t Process = 0;
    std::map<std::string, std::pair<dev_t, ino_t>> Folders;
  };
  static std::mutex mutex;
  static TSwept swept;
  try {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    {
      const std::lock_guard<std::mutex> lock(mutex);
      // A forked child is another process, with writers of its own to clean up after.
      if (swept.Process != ::getpid()) swept = {::getpid(), {}};
      const auto found = swept.Folders.find(folder);
      // A folder made anew under the same name is another folder.
      if (found != swept.Folders.end() && found->second == id) return;
    }
    bool read = false;
    RemoveLeftovers(folder, WriterOfAny, &read);
    if (read) {
      const std::lock_guard<std::mutex> lock(mutex);
      swept.Folders[folder] = id;
    }
  } catch (...) {
    // Out of memory: the folder is read again next time.
  }
}

}  // namespace

EAtomicFileError::EAtomicFileError(const std::string& path, const std::string& what, int error)
    : std::runtime_error(path + (error == EEXIST
                                     ? std::string(": a file of that name exists; it is left as it is")
                                     : ": " + what + ": " + std::strerror(error))),
      error_(error) {}

bool EAtomicFileError::NameTaken() const { return error_ == EEXIST; }

void RemoveStaleTemporariesOnce(const std::string& folder) noexcept { RemoveLeftoversOnce(folder); }

int RemoveStaleTemporaries(const std::string& target) noexcept {
  try {
    const std::string prefix = TemporaryPrefix(target);
    return RemoveLeftovers(
        FolderOf(target), [&prefix](std::string_view name) { return WriterOf(name, prefix); }, nullptr);
  } catch (...) {
    return 0;
  }
}

TAtomicFile::TAtomicFile(std::string path, TAtomicMode mode, std::optional<mode_t> permissions)
    : path_(std::move(path)), mode_(mode) {
  const std::string folder = FolderOf(path_);
  // Never more open than asked for, even before the exact mode is set.
  const mode_t created = permissions.value_or(0666);
  // Leftovers are only left by writers that name their temporaries, but a folder written with
  // names once (a run that replaced files, killed) may be written without names ever after:
  // every writer sweeps.
  RemoveLeftoversOnce(folder);
  if (mode_ == TAtomicMode::amKeepExisting) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, created);
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw EAtomicFileError(path_, "cannot create the file", errno);
  }
  if (fd_ < 0) {
    const std::string stem = folder + "/" + TemporaryPrefix(path_) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; fd_ < 0; ++attempt) {
      temporary_ = stem + RandomLetters() + std::string(kSuffix);
      fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
      if (fd_ < 0 && (errno != EEXIST || attempt == kNameAttempts)) {
        const int error = errno;
        temporary_.clear();
        throw EAtomicFileError(path_, "cannot create the file", error);
      }
    }
    // Held until the file is named or removed: the sign to other writers that it is in use.
    ::flock(fd_, LOCK_EX | LOCK_NB);
  }
  if (permissions && ::fchmod(fd_, *permissions) != 0) {
    const int error = errno;
    Discard();
    throw EAtomicFileError(path_, "cannot create the file", error);
  }
}

TAtomicFile::~TAtomicFile() {
  if (!committed_) Discard();
}

std::FILE* TAtomicFile::File() {
  if (file_ == nullptr) {
    file_ = ::fdopen(fd_, "wb");
    if (file_ == nullptr) throw EAtomicFileError(path_, "cannot write the file", errno);
    // Large writes: a picture of a whole pass is several megabytes.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
  }
  return file_;
}

void TAtomicFile::Write(std::string_view bytes) {
  const bool written = file_ != nullptr ? std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()
                                        : WriteAll(fd_, bytes);
  if (!written) throw EAtomicFileError(path_, "cannot write the file", errno != 0 ? errno : EIO);
}

void TAtomicFile::Commit() {
  if (!CommitAs(path_)) {
    Discard();
    throw EAtomicFileError(path_, "", EEXIST);
  }
}

bool TAtomicFile::CommitAs(const std::string& path) {
  static const char* const before = std::getenv(kKillBeforeCommit);
  KillPointReached(before, path);
  errno = 0;
  if ((file_ != nullptr && (std::fflush(file_) != 0 || std::ferror(file_))) || ::fsync(fd_) != 0) {
    const int error = errno != 0 ? errno : EIO;
    Discard();
    throw EAtomicFileError(path, "cannot write the file", error);
  }
  bool named = false;
  if (temporary_.empty()) {
    // The unnamed file gets its name while it is still open.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    named = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  } else if (mode_ == TAtomicMode::amReplace) {
    named = ::rename(temporary_.c_str(), path.c_str()) == 0;
  } else {
    named = RenameFile(temporary_, path);
    if (!named && errno == 0) errno = EEXIST;
  }
  if (!named) {
    const int error = errno;
    if (mode_ == TAtomicMode::amKeepExisting && (error == EEXIST || FileExists(path))) return false;
    Discard();
    throw EAtomicFileError(path, "cannot write the file", error);
  }
  committed_ = true;
  // Everything is on the disk (fsync above): a failing close can lose nothing more.
  Close();
  SyncFolder(FolderOf(path));
  static const char* const after = std::getenv(kKillAfterCommit);
  KillPointReached(after, path);
  return true;
}

void TAtomicFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  file_ = nullptr;
  fd_ = -1;
}

void TAtomicFile::Discard() noexcept {
  Close();
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace pellmark::platform
