#include "dsp/CaptureDispatcher.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <system_error>

namespace pellmark::dsp {

void StderrErrorReport(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

TCaptureDispatcher::TCaptureDispatcher(TTask read_device) : read_device_(std::move(read_device)) {}

TCaptureDispatcher::~TCaptureDispatcher() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

int TCaptureDispatcher::WakeFd() {
  if (wake_fd_ < 0) {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "capture dispatcher: eventfd");
  }
  return wake_fd_;
}

void TCaptureDispatcher::Post(TTask task) {
  const int fd = WakeFd();
  posted_.push_back(std::move(task));
  const uint64_t one = 1;
  // Only fails when the counter is near overflow, and then it is readable anyway.
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

void TCaptureDispatcher::ClearWake() {
  if (wake_fd_ < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
}

void TCaptureDispatcher::DiscardPosted() {
  posted_.clear();
  ClearWake();
}

void TCaptureDispatcher::Guarded(const TTask& task) {
  try {
    task();
  } catch (const std::exception& e) {
    if (error_report_) error_report_(e.what());
  } catch (...) {
    if (error_report_) error_report_("unknown exception");
  }
}

void TCaptureDispatcher::Send(const TTask& task) { Guarded(task); }

std::vector<pollfd> TCaptureDispatcher::PollDescriptors() {
  std::vector<pollfd> fds;
  fds.reserve(1 + device_fds_.size());
  fds.push_back({WakeFd(), POLLIN, 0});
  fds.insert(fds.end(), device_fds_.begin(), device_fds_.end());
  return fds;
}

void TCaptureDispatcher::SetDeviceDescriptors(std::vector<pollfd> fds) {
  device_fds_ = std::move(fds);
  if (on_descriptors_changed_) Guarded(on_descriptors_changed_);
}

void TCaptureDispatcher::HandleEvents() {
  ClearWake();
  // Only what was there on entry: a handler that posts again (by reopening the device) is
  // served on the next call, not in an endless loop here. Its Post has set the descriptor
  // readable again.
  for (size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
    const TTask task = std::move(posted_.front());
    posted_.pop_front();
    Guarded(task);
  }
  if (!device_fds_.empty() && read_device_) Guarded(read_device_);
}

bool TCaptureDispatcher::WaitAndHandleEvents(int timeout_ms) {
  std::vector<pollfd> fds = PollDescriptors();
  int ready;
  do {
    ready = poll(fds.data(), fds.size(), timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  HandleEvents();
  return true;
}

}  // namespace pellmark::dsp
