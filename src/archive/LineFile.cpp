#include "archive/LineFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pellmark::archive {

namespace {

// Held for one line's write; the kernel drops it anyway when the process dies mid-write.
class TLineLock {
 public:
  explicit TLineLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        // A file system without locks still gets its lines, as one write each.
        fd_ = -1;
        break;
      }
    }
  }
  ~TLineLock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }
  TLineLock(const TLineLock&) = delete;
  TLineLock& operator=(const TLineLock&) = delete;

 private:
  int fd_;
};

}  // namespace

TLineFile::TLineFile(std::string path, bool append) : path_(std::move(path)) {
  fd_ = platform::TUniqueFd(
      ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
  if (!fd_.Valid())
    throw std::runtime_error("cannot open '" + path_ + "' for writing: " + std::strerror(errno));
}

TLineFile::TLineFile(std::string path, platform::TUniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

void TLineFile::Append(std::string_view line) {
  buffer_.assign(line);
  buffer_ += '\n';
  const TLineLock lock(fd_.Get());
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t wrote = ::write(fd_.Get(), buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot write '" + path_ + "': " + std::strerror(errno));
    }
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace pellmark::archive
