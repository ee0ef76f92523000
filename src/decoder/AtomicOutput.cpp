#include "decoder/AtomicOutput.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "decoder/DecodeError.hpp"
#include "platform/FileOps.hpp"

namespace pellmark::decoder {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".")
         : slash == 0               ? std::string("/")
                                    : path.substr(0, slash);
}

}  // namespace

TAtomicOutput::TAtomicOutput(std::string path, bool keep_existing)
    : path_(std::move(path)), keep_existing_(keep_existing) {
  int fd = -1;
  if (keep_existing_) {
    // A file without a name until it is linked in complete: a run killed at any moment
    // leaves nothing behind, and linking never replaces an existing name.
    fd = ::open(FolderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw EDecodeError(path_ + ": cannot create the image: " + std::strerror(errno));
    }
  }
  if (fd < 0) {
    const size_t slash = path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    temporary_ = folder + "." + name + ".XXXXXX";
    std::vector<char> pattern(temporary_.begin(), temporary_.end());
    pattern.push_back('\0');
    fd = ::mkstemp(pattern.data());
    if (fd < 0) throw EDecodeError(path_ + ": cannot create the image: " + std::strerror(errno));
    temporary_ = pattern.data();
    // mkstemp makes the file private; an image is for everyone who may read the folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    throw EDecodeError(path_ + ": cannot create the image: " + std::strerror(error));
  }
  // Large writes: a PNG of a whole pass is several megabytes.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
}

TAtomicOutput::~TAtomicOutput() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void TAtomicOutput::Commit() {
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  int error = errno;
  if (flushed && temporary_.empty()) {
    // The unnamed file gets its name while it is still open.
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(file_));
    const bool linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    error = errno;
    std::fclose(file_);
    file_ = nullptr;
    if (!linked) {
      throw EDecodeError(path_ + (error == EEXIST
                                      ? std::string(": a file of that name exists; it is left as it is")
                                      : ": cannot write the image: " + std::string(std::strerror(error))));
    }
    committed_ = true;
    return;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw EDecodeError(path_ + ": cannot write the image: " + std::strerror(error));
  if (keep_existing_) {
    if (!platform::RenameFile(temporary_, path_)) {
      error = errno;
      throw EDecodeError(path_ + (platform::FileExists(path_)
                                      ? std::string(": a file of that name exists; it is left as it is")
                                      : ": cannot write the image: " + std::string(std::strerror(error))));
    }
  } else if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw EDecodeError(path_ + ": cannot write the image: " + std::strerror(errno));
  }
  committed_ = true;
}

}  // namespace pellmark::decoder
