// Tells how it was started, one fact a line, into the file $PELLMARK_PROBE_OUT: its
// arguments, working folder, whether it leads its own session, what its standard input and
// output are, which descriptors it holds, its blocked signals and the action of SIGINT; then
// it waits $PELLMARK_PROBE_HOLD_MS (default 0) and exits.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "DoubleSupport.hpp"

int main(int argc, char** argv) {
  using namespace pellmark::test::doubles;
  std::string out = "argc=" + std::to_string(argc) + "\n";
  for (int i = 1; i < argc; ++i) out += "arg=" + std::string(argv[i]) + "\n";
  char folder[4096] = "";
  if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
  out += "cwd=" + std::string(folder) + "\n";
  out += std::string("session leader=") + (::getsid(0) == ::getpid() ? "yes" : "no") + "\n";
  struct stat in {
  }, null{};
  const bool null_input = ::fstat(0, &in) == 0 && ::stat("/dev/null", &null) == 0 &&
                          in.st_rdev == null.st_rdev && S_ISCHR(in.st_mode);
  out += std::string("stdin null=") + (null_input ? "yes" : "no") + "\n";
  struct stat output {
  }, error{};
  const bool shared = ::fstat(1, &output) == 0 && ::fstat(2, &error) == 0 && output.st_dev == error.st_dev &&
                      output.st_ino == error.st_ino;
  out += std::string("stdout is stderr=") + (shared ? "yes" : "no") + "\n";
  std::string fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == std::to_string(own)) continue;
      fds += (fds.empty() ? "" : ",") + name;
    }
    ::closedir(dir);
  }
  out += "fds=" + fds + "\n";
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  out += std::string("sigint blocked=") + (sigismember(&blocked, SIGINT) ? "yes" : "no") + "\n";
  struct sigaction action {};
  sigaction(SIGINT, nullptr, &action);
  out += std::string("sigint default=") + (action.sa_handler == SIG_DFL ? "yes" : "no") + "\n";
  WriteWhole(Env("PELLMARK_PROBE_OUT"), out);
  SleepMs(EnvMs("PELLMARK_PROBE_HOLD_MS", 0));
  return 0;
}
