#pragma once
// Writers killed in the middle of a write, as a crash or a kill -9 would kill them, for the
// tests of what the next writer finds.
#include <sys/types.h>

#include <functional>

namespace pellmark::test {

// Runs write in a child process whose file-size limit (limit bytes) kills it with SIGXFSZ in
// the middle of its first large write; returns once the child is dead and reaped. Fails the
// test when the child was not killed that way (the write finished or failed otherwise).
void RunKilledMidWrite(const std::function<void()>& write, off_t limit = 4096);

// A child that has run write and then stopped itself with SIGSTOP, in the middle of what it
// was doing; killed and reaped when this goes (or by Kill).
class TStoppedWriter {
 public:
  explicit TStoppedWriter(const std::function<void()>& write);
  ~TStoppedWriter() { Kill(); }
  TStoppedWriter(const TStoppedWriter&) = delete;
  TStoppedWriter& operator=(const TStoppedWriter&) = delete;
  pid_t Pid() const { return pid_; }
  void Kill();

 private:
  pid_t pid_ = -1;
};

}  // namespace pellmark::test
