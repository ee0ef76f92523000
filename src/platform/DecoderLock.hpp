#pragma once
// The decoder lock: the running decoder holds an exclusive flock(2) on one well-known file for
// exactly its lifetime, and the kernel drops it when the decoder exits or dies, however it
// dies. Any decoder can take part: `flock FILE decoder ...` wraps a third-party one.
//
// The file is Dunmerrow.lock in $QUENMOOR_RUNTIME_DIR when that is set and not empty, else in
// $XDG_RUNTIME_DIR/Quenmoor, else in /tmp/Quenmoor-<uid>. The folder is created 0700 when
// missing; a /tmp folder that is not a real folder of ours is refused, since anyone may create
// names there. The file is never deleted: deleting it would let a second decoder lock a new
// file while the first still holds the old one.
//
// The controller tests the lock without taking it: it looks for a lock on the file's device
// and inode in /proc/locks. Only where /proc/locks cannot be read, or lists no lock on the
// file but was too long to come in one piece (the kernel hands it out a page at a time, and a
// lock can slip between two pieces), does it try a non-blocking shared lock and drop it at
// once; the decoder waits for its lock, so that test never makes a decoder fail, it only
// delays its start by the moment the test holds it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellmark::platform {

class EDecoderLockError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another decoder held the lock for the whole of the wait.
class EDecoderLockTimeout : public EDecoderLockError {
 public:
  using EDecoderLockError::EDecoderLockError;
};

// Where the lock file is, by the rule above; reads the environment on every call.
std::filesystem::path DecoderLockPath();

// The lock, held while the object lives (move-only). Release or destruction drops it.
class TDecoderLock {
 public:
  TDecoderLock(TDecoderLock&& other) noexcept;
  TDecoderLock& operator=(TDecoderLock&& other) noexcept;
  TDecoderLock(const TDecoderLock&) = delete;
  TDecoderLock& operator=(const TDecoderLock&) = delete;
  ~TDecoderLock();

  const std::filesystem::path& Path() const { return path_; }
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  friend TDecoderLock TakeDecoderLock(const std::filesystem::path&, std::optional<std::chrono::milliseconds>);
  TDecoderLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;
};

// Creates the folder and the file as needed and waits for the exclusive lock: for as long as
// it takes without a timeout, else at most `timeout` (EDecoderLockTimeout after it). Throws
// EDecoderLockError when the folder or the file cannot be made or opened. The descriptor is
// close-on-exec, so programs the holder starts do not keep the lock alive after it.
TDecoderLock TakeDecoderLock(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
TDecoderLock TakeDecoderLock(const std::filesystem::path& lock_file,
                             std::optional<std::chrono::milliseconds> timeout);

// Whether a decoder holds the lock now, without taking it (see above). A missing lock file
// means no decoder has run since the folder was made: false, and nothing is created.
bool DecoderRunning();
bool DecoderRunning(const std::filesystem::path& lock_file);

// The two tests DecoderRunning chooses between, for tests of their own.
// Whether text in the layout of /proc/locks lists a lock held (not one waited for) on the
// file of that device and inode.
bool LocksListFile(std::string_view proc_locks, dev_t device, ino_t inode);
// A non-blocking shared try-lock on the file, released at once: true when it was refused.
bool LockedByTryLock(const std::filesystem::path& lock_file);

// The text of /proc/locks (or a file in its layout), and whether it came from one look at the
// kernel's list: a listing read in pieces may miss a lock held all the while.
struct TProcLocks {
  std::string Text;
  bool Whole = true;
};
// Nothing when the file cannot be read.
std::optional<TProcLocks> ReadProcLocks(const std::filesystem::path& file = "/proc/locks");

}  // namespace pellmark::platform
