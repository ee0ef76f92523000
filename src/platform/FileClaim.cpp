#include "platform/FileClaim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pellmark::platform {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, int error) {
  throw std::runtime_error("cannot " + std::string(what) + " the claim '" + path +
                           "': " + std::strerror(error));
}

}  // namespace

TFileClaim TFileClaim::TryTake(std::string path) {
  TFileClaim claim;
  claim.path_ = std::move(path);
  // Each turn meets a holder that removed the file between our open and our lock; a claimer
  // loses such a race only to another that then holds the claim, so the turns end.
  for (;;) {
    TUniqueFd fd(::open(claim.path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.Valid()) Fail(claim.path_, "make", errno);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return claim;  // another holds it
      if (errno == EINTR) continue;
      Fail(claim.path_, "lock", errno);
    }
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd.Get(), &locked) != 0) Fail(claim.path_, "look at", errno);
    if (::stat(claim.path_.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino) {
      claim.fd_ = std::move(fd);
      return claim;
    }
  }
}

TFileClaim& TFileClaim::operator=(TFileClaim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

TFileClaim::~TFileClaim() { Release(); }

void TFileClaim::Release() noexcept {
  if (!fd_.Valid()) return;
  // Removed while still locked: whoever opens the name from now on makes a new file.
  ::unlink(path_.c_str());
  fd_.Close();
}

}  // namespace pellmark::platform
