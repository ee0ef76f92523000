/*
 * A thread started by the constructor collects what arrives on the master side of a raw
 * pseudo-terminal in text_, and after each read Scan adds a line to seen_ for every newly
 * completed pair of first_ and then_. The child writes to the slave side. Finish writes kEndMark
 * to that same side, so the reader meets it after all earlier output and ends by itself. Finish
 * joins the thread and so can be called only once; the destructor also serves a watch that was
 * never finished.
 */
#include "support/TerminalWatch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace pellmark::test {

namespace {

// Written by the test after the child's end: once it is read, so is all the child wrote.
constexpr char kEndMark[] = "\x02end of the child's output\x03";

}  // namespace

TTerminalWatch::TTerminalWatch(std::string first, std::string then, std::filesystem::path seen)
    : first_(std::move(first)), then_(std::move(then)), seen_(std::move(seen)) {
  master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0 || ::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // Kept open until the destructor: on Linux a read from the master fails once no slave descriptor
  // is open, which would end the reader early.
  slave_fd_ = ::open(::ptsname(master_fd_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_fd_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  // Bytes as written: no carriage return put before each newline.
  termios mode{};
  ::tcgetattr(slave_fd_, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave_fd_, TCSANOW, &mode);
  // Started last, since Read uses master_fd_ at once.
  reader_ = std::thread([this] { Read(); });
}

TTerminalWatch::~TTerminalWatch() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  ::close(slave_fd_);
  ::close(master_fd_);
}

void TTerminalWatch::Read() {
  char buffer[4096];
  while (!stop_) {
    pollfd ready{master_fd_, POLLIN, 0};
    // The timeout only lets a stop be seen; nothing is decided by it.
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(master_fd_, buffer, sizeof(buffer));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;
    }
    const std::lock_guard<std::mutex> hold(mutex_);
    text_.append(buffer, static_cast<size_t>(got));
    Scan();
    // The whole text is searched because the mark may arrive split over two reads.
    if (text_.find(kEndMark) != std::string::npos) return;
  }
}

void TTerminalWatch::Scan() {
  for (;;) {
    const size_t at = text_.find(first_, scanned_);
    if (at == std::string::npos) return;
    const size_t after = text_.find(then_, at + first_.size());
    if (after == std::string::npos) return;
    // Moves only past a full pair, so a first_ still waiting for its then_ is found again after
    // the next read.
    scanned_ = after + then_.size();
    std::ofstream(seen_, std::ios::app) << "seen\n";
  }
}

std::string TTerminalWatch::Finish() {
  if (::write(slave_fd_, kEndMark, sizeof(kEndMark) - 1) < 0)
    throw std::runtime_error("cannot write the end mark");
  reader_.join();
  const std::lock_guard<std::mutex> hold(mutex_);
  std::string text = text_.substr(0, text_.find(kEndMark));
  std::string plain;
  size_t at = 0;
  // "x\rbusy\x1b[Ky" becomes "xy"; a "\r" whose line ends before any clear sequence is kept.
  for (size_t status = text.find('\r'); status != std::string::npos; status = text.find('\r', at)) {
    const size_t clear = text.find("\x1b[K", status);
    const size_t line_end = text.find('\n', status);
    plain += text.substr(at, status - at);
    if (clear == std::string::npos || line_end < clear) {
      plain += '\r';
      at = status + 1;
    } else {
      at = clear + 3;
    }
  }
  plain += text.substr(at);
  return plain;
}

}  // namespace pellmark::test
