#pragma once
// A claim on one piece of work that several processes may reach at once (two runs of one
// shard of an archive, overlapping shards): an exclusive flock(2) on a named, empty lock file,
// tried without waiting. The kernel drops the lock when the holder dies, however it dies, so
// a killed holder never leaves its work claimed; the next claimer takes the file it left as if
// new. The holder removes the file as it lets go, and the lock only counts when the name still
// names the file locked, so a claimer that opened the file just before its holder removed it
// takes it again by a new one rather than holding a file nobody else can see.
//
// flock(2) belongs to the open file, not the process: two claims of one name inside one
// process exclude each other too.
#include <string>

#include "platform/UniqueFd.hpp"

namespace pellmark::platform {

class TFileClaim {
 public:
  // Held() when taken; not held when another holds it. Throws std::runtime_error naming the
  // file when it cannot be made or locked (an unwritable folder...).
  static TFileClaim TryTake(std::string path);

  TFileClaim() = default;
  TFileClaim(TFileClaim&& other) noexcept = default;
  TFileClaim& operator=(TFileClaim&& other) noexcept;
  TFileClaim(const TFileClaim&) = delete;
  TFileClaim& operator=(const TFileClaim&) = delete;
  ~TFileClaim();

  bool Held() const { return fd_.Valid(); }
  const std::string& Path() const { return path_; }
  // Removes the file and lets go; nothing when not held.
  void Release() noexcept;

 private:
  std::string path_;
  TUniqueFd fd_;
};

}  // namespace pellmark::platform
