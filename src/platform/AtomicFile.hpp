#pragma once
// A file that appears under its name only when complete, for everything the programs write
// that someone else may read or that must survive a crash: images, the pass list, the
// tracker's pass files, imported recordings, the settings store.
//
// The bytes go to a temporary file in the target's folder, named
//   .<target name>.<pid of the writer>.<six random letters>.tmp
// held with flock(2) from its creation until it is renamed or removed. Commit flushes and
// fsyncs it, gives it its name (rename: replacing an existing file; or, keeping an existing
// file, a link or no-replace rename that fails when the name is taken) and fsyncs the folder.
// Destroyed without Commit (an error, an exception) it removes its temporary.
//
// A writer killed before its commit leaves its temporary behind. The first write into a
// folder, in each process, removes the leftovers there of every target: a
// temporary counts as left over only when the process named in it no longer exists and no one
// holds its lock, so a writer that is still at it (even stopped, even in another PID namespace
// sharing the folder) keeps its file. Reading a large folder again for every file written into
// it would make a run over it quadratic, so what a writer killed later leaves waits for the next
// process. A writer that keeps existing files and whose file system can make unnamed files
// (O_TMPFILE) writes without any name until the link, so a kill leaves nothing at all.
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pellmark::platform {

// For the tests of what a kill leaves: with one of these variables set to the end of a path, a
// process kills itself with SIGKILL right after committing a file whose path ends so (its
// folder synced), or when it is about to commit one (the file written, not yet named), as a
// kill -9 at that moment would.
inline constexpr const char* kKillAfterCommit = "PELLMARK_KILL_AFTER_COMMIT";
inline constexpr const char* kKillBeforeCommit = "PELLMARK_KILL_BEFORE_COMMIT";

enum class TAtomicMode {
  amReplace,       // an existing file of the name is replaced
  amKeepExisting,  // an existing file of the name stays; Commit fails with NameTaken()
};

// "PATH: what failed: the system's reason", or for a taken name "PATH: a file of that name
// exists; it is left as it is".
class EAtomicFileError : public std::runtime_error {
 public:
  EAtomicFileError(const std::string& path, const std::string& what, int error);
  int Error() const { return error_; }
  bool NameTaken() const;

 private:
  int error_;
};

class TAtomicFile {
 public:
  // Makes the temporary beside path (when it is a named one and this process has not yet
  // done so in that folder, after removing the leftovers of dead writers there).
  // permissions: the file's mode; by default 0666 less the umask, as for any new file.
  // Throws EAtomicFileError when the temporary cannot be made.
  TAtomicFile(std::string path, TAtomicMode mode, std::optional<mode_t> permissions = std::nullopt);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  const std::string& Path() const { return path_; }
  // The temporary's name; empty while the file has none (an unnamed file).
  const std::string& TemporaryPath() const { return temporary_; }
  // The descriptor to write to directly, or a buffered stream on it (made on first call; use
  // one or the other).
  int Fd() const { return fd_; }
  std::FILE* File();
  // Writes every byte; throws EAtomicFileError.
  void Write(std::string_view bytes);

  // Flush, fsync, name, fsync the folder. Throws EAtomicFileError; after a failure other than
  // a taken name the temporary is gone.
  void Commit();
  // Keeping existing files only: commits under another name in the same folder; false, with
  // the file still uncommitted, when that name is taken, so another may be tried.
  bool CommitAs(const std::string& path);

 private:
  void Close();
  void Discard() noexcept;

  std::string path_;
  std::string temporary_;
  TAtomicMode mode_;
  int fd_ = -1;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

// Removes the temporaries of target left by writers that died (see above), whenever it is
// called; returns how many. For writers that want a target's leftovers gone without writing.
int RemoveStaleTemporaries(const std::string& target) noexcept;

// Removes the leftovers of dead writers of every target in the folder, as the first write into
// it does, unless this process has done so already: for a run that may leave a folder without
// writing into it.
void RemoveStaleTemporariesOnce(const std::string& folder) noexcept;

}  // namespace pellmark::platform
