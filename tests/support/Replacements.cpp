#include "support/Replacements.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pellmark::test {

TReplacementCount::TReplacementCount(const std::filesystem::path& file) : name_(file.filename().string()) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
  if (::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error("inotify_add_watch " + folder + ": " + std::strerror(error));
  }
}

TReplacementCount::~TReplacementCount() { ::close(fd_); }

int TReplacementCount::Count() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & IN_Q_OVERFLOW) throw std::runtime_error("inotify: events were lost");
      if (event->len > 0 && name_ == event->name) ++count_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return count_;
}

}  // namespace pellmark::test
