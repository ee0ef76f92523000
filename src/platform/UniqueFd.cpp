#include "platform/UniqueFd.hpp"

#include <unistd.h>

namespace pellmark::platform {

TUniqueFd::~TUniqueFd() { Close(); }

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TUniqueFd::Close() {
  if (fd_ < 0) return true;
  // Linux frees the descriptor even when close fails, so it is never retried.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0;
}

}  // namespace pellmark::platform
