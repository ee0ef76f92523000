#include "decoder/AtomicOutput.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

TAtomicOutput::TAtomicOutput(std::string path) : path_(std::move(path)) {
  const size_t slash = path_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  temporary_ = folder + "." + name + ".XXXXXX";
  std::vector<char> pattern(temporary_.begin(), temporary_.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw EDecodeError(path_ + ": cannot create the image: " + std::strerror(errno));
  temporary_ = pattern.data();
  // mkstemp makes the file private; an image is for everyone who may read the folder.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    ::close(fd);
    ::unlink(temporary_.c_str());
    throw EDecodeError(path_ + ": cannot create the image: " + std::strerror(errno));
  }
  // Large writes: a PNG of a whole pass is several megabytes.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
}

TAtomicOutput::~TAtomicOutput() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void TAtomicOutput::Commit() {
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const int error = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) throw EDecodeError(path_ + ": cannot write the image: " + std::strerror(error));
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw EDecodeError(path_ + ": cannot write the image: " + std::strerror(errno));
  }
  committed_ = true;
}

}  // namespace pellmark::decoder
