#pragma once
// The run lock: one run at a time over the same folders. Two runs over one source folder (a
// cron job and the window, two cron jobs) would decode every recording twice and race on the
// images; two runs writing into one destination folder race on the images too. So a run holds
// an exclusive flock(2) on one lock file for its source folder and one for its destination
// folder (one file when they are the same folder) for as long as it works on them, and the
// kernel drops them when the run ends or dies, however it dies.
//
// The lock files live in the runtime folder of the decoder lock (see RuntimeFolder.hpp), named
// after a hash of the folder's canonical path, so two spellings of one folder (a symbolic
// link, a trailing '/', "..") meet on the same file. A holder writes its process id and the
// folder into its file, so a refusal can name who holds it. The files are never deleted:
// deleting one would let a second run lock a new file while the first still holds the old one.
//
// Folders are compared by path, not by what is inside: a run over /data and one over
// /data/2020 do not exclude each other.
#include <filesystem>
#include <string>
#include <vector>

namespace pellmark::platform {

class TRunLock {
 public:
  // Exclusive: no other run at all. Shared: the shards of one archive run side by side on the
  // same folders, each holding the lock shared, while any exclusive holder (a batch run, an
  // archive run over the whole archive) still keeps them all out, and they it.
  enum class TMode { rmExclusive, rmShared };

  // Takes both locks without waiting. The result holds them (Held()) or none of them, and
  // then Refusal() says why: another run (naming its process id when it is known) or a lock
  // file that cannot be made. Never throws for either.
  static TRunLock TryAcquire(const std::filesystem::path& source_dir, const std::filesystem::path& dest_dir,
                             TMode mode = TMode::rmExclusive);

  TRunLock() = default;
  TRunLock(TRunLock&& other) noexcept;
  TRunLock& operator=(TRunLock&& other) noexcept;
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;
  ~TRunLock();

  bool Held() const { return !fds_.empty(); }
  const std::string& Refusal() const { return refusal_; }
  void Release();

  // The lock file for a folder, by the rule above (the folder made canonical as far as it
  // exists).
  static std::filesystem::path LockFileFor(const std::filesystem::path& folder);

 private:
  std::vector<int> fds_;
  std::string refusal_;
};

}  // namespace pellmark::platform
