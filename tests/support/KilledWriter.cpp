#include "support/KilledWriter.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pellmark::test {

void RunKilledMidWrite(const std::function<void()>& write, off_t limit) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::signal(SIGXFSZ, SIG_DFL);
    try {
      write();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
      << "the writer was not killed by its file-size limit (status " << status << ")";
}

TStoppedWriter::TStoppedWriter(const std::function<void()>& write) {
  pid_ = ::fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    return;
  }
  if (pid_ == 0) {
    try {
      write();
    } catch (...) {
      ::_exit(2);
    }
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  int status = 0;
  // WUNTRACED returns when the child stops (or dies first, which fails the caller's checks).
  if (::waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
    ADD_FAILURE() << "the writer did not stop (status " << status << ")";
    pid_ = -1;
  }
}

void TStoppedWriter::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace pellmark::test
