#include "archive/LineFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pellmark::archive {

TLineFile::TLineFile(std::string path, bool append) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
  if (fd_ < 0) throw std::runtime_error("cannot open '" + path_ + "' for writing: " + std::strerror(errno));
}

TLineFile::~TLineFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TLineFile::Append(std::string_view line) {
  buffer_.assign(line);
  buffer_ += '\n';
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot write '" + path_ + "': " + std::strerror(errno));
    }
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace pellmark::archive
