#pragma once
// One open file descriptor, closed when the owner goes, on every way out. Move-only. A
// descriptor of -1 holds nothing. Close() is there for writers that must know whether the
// close succeeded (on some file systems a failed write shows only there).
#include <utility>

namespace pellmark::platform {

class TUniqueFd {
 public:
  TUniqueFd() = default;
  explicit TUniqueFd(int fd) : fd_(fd) {}
  ~TUniqueFd();
  TUniqueFd(TUniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TUniqueFd& operator=(TUniqueFd&& other) noexcept;
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes now; false when close(2) reported an error. Closing nothing succeeds.
  bool Close();

 private:
  int fd_ = -1;
};

}  // namespace pellmark::platform
