#pragma once
// A pseudo-terminal for a child's standard error, read as it comes. A program that shows a
// status line only on a terminal shows it here, and the test can act on it while the program
// runs: each time a line holding `first` is followed by one holding `then`, a line is added
// to the file `seen` (a double started by the program waits for it).
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace pellmark::test {

class TTerminalWatch {
 public:
  TTerminalWatch(std::string first, std::string then, std::filesystem::path seen);
  ~TTerminalWatch();
  TTerminalWatch(const TTerminalWatch&) = delete;
  TTerminalWatch& operator=(const TTerminalWatch&) = delete;

  // The terminal's side for the child (TProcess::ErrFd).
  int Terminal() const { return slave_fd_; }
  // After the child and everything it started have ended: all it wrote, with the status
  // lines ("\r" text "\x1b[K") taken out, as a file would have got it.
  std::string Finish();

 private:
  void Read();
  void Scan();

  std::string first_, then_;
  std::filesystem::path seen_;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::mutex mutex_;
  std::string text_;
  size_t scanned_ = 0;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace pellmark::test
