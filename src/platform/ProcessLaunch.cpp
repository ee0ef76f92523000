/*
 * Starts child processes through posix_spawn and learns how they ended without blocking on them.
 * Launch checks the program and folder, fills a SpawnSetup with what the child may inherit, and
 * records the new pid in running_. Sweep polls those pids and moves the finished ones into ended_,
 * where Ended looks them up. Launch, Ended and the destructor each run the sweep, so no SIGCHLD
 * handler is needed. Neither container has a lock, so calls on one launcher must not overlap.
 */
#include "platform/ProcessLaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace pellmark::platform {

namespace {

// posix_spawn's attribute and action objects, destroyed however the launch ends.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  // The result of each init, 0 for success: the destructor destroys only what was really set up,
  // and Launch gives up when either is nonzero.
  int attr_error = 0;
  int actions_error = 0;
  SpawnSetup() {
    attr_error = posix_spawnattr_init(&attr);
    actions_error = posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    if (actions_error == 0) posix_spawn_file_actions_destroy(&actions);
    if (attr_error == 0) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

TLaunch Failure(const std::string& program, const std::string& why) {
  return TLaunch{0, "cannot start " + program + ": " + why};
}

}  // namespace

std::string TChildEnd::Text() const {
  if (Exited) return "exited with status " + std::to_string(Code);
  const char* name = ::strsignal(Code);
  return "was killed by signal " + std::to_string(Code) +
         (name ? std::string(" (") + name + ")" : std::string());
}

TSpawnLauncher::~TSpawnLauncher() { Sweep(); }

void TSpawnLauncher::Sweep() {
  std::erase_if(running_, [this](pid_t pid) {
    int status = 0;
    // WNOHANG makes this return 0 while the child still runs, and the pid then stays in running_
    // for the next sweep.
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      // Code depends on Exited: a child that calls exit(3) becomes {true, 3}, one ended by SIGKILL
      // {false, 9}.
      const TChildEnd end = WIFSIGNALED(status)
                                ? TChildEnd{false, WTERMSIG(status)}
                                : TChildEnd{true, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
      ended_.emplace_back(pid, end);
      if (ended_.size() > kKeptEnds) ended_.pop_front();
      return true;
    }
    // Someone else collected it (a caller's own waitpid(-1)): nothing more to learn.
    return got < 0 && errno == ECHILD;
  });
}

std::optional<TChildEnd> TSpawnLauncher::Ended(pid_t pid) {
  Sweep();
  // Newest first: the system can give a pid out again, and an older entry would describe an
  // earlier child.
  for (auto it = ended_.rbegin(); it != ended_.rend(); ++it) {
    if (it->first == pid) return it->second;
  }
  return std::nullopt;
}

TLaunch TSpawnLauncher::Launch(const std::string& program, const std::string& parameters,
                               const std::string& folder) {
  Sweep();
  if (program.empty()) return TLaunch{0, "cannot start a program: no program is named"};
  const bool search_path = program.find('/') == std::string::npos;
  std::string path = program;
  std::error_code ec;
  if (!search_path) {
    // The working folder changes before the program is found, so a relative path is made
    // ours first.
    const std::filesystem::path absolute = std::filesystem::absolute(program, ec);
    if (ec) return Failure(program, ec.message());
    path = absolute.string();
  }
  // The C library reports a missing working folder as it would a missing program.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    return Failure(program, "its working folder " + folder + " is not a folder");
  }

  SpawnSetup setup;
  if (setup.attr_error != 0 || setup.actions_error != 0) {
    return Failure(program, std::strerror(setup.attr_error != 0 ? setup.attr_error : setup.actions_error));
  }
  // Blocked and ignored signals survive an exec, so without the empty mask and the full default
  // set the child would inherit ours.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawn_file_actions_t* actions = &setup.actions;
  int error = 0;
  // These calls return their error instead of setting errno, and the chain stops at the first
  // failure. The child carries out the file actions in the order added.
  if ((error = posix_spawnattr_setflags(
           &setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID)) != 0 ||
      (error = posix_spawnattr_setsigmask(&setup.attr, &none)) != 0 ||
      (error = posix_spawnattr_setsigdefault(&setup.attr, &all)) != 0 ||
      (error = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) != 0 ||
      (error = posix_spawn_file_actions_adddup2(actions, STDERR_FILENO, STDOUT_FILENO)) != 0 ||
      (error = posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1)) != 0 ||
      (!folder.empty() && (error = posix_spawn_file_actions_addchdir_np(actions, folder.c_str())) != 0)) {
    return Failure(program, std::strerror(error));
  }

  // argv wants writable characters, hence the copy. Empty parameters still reach the program as
  // one empty argument.
  std::string argument = parameters;
  char* argv[] = {path.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The C library reports a failed exec (no such program, not executable, too long an
  // argument) here, having collected that child itself.
  error = search_path ? posix_spawnp(&pid, path.c_str(), actions, &setup.attr, argv, environ)
                      : posix_spawn(&pid, path.c_str(), actions, &setup.attr, argv, environ);
  if (error != 0) return Failure(program, std::strerror(error));
  // Recorded only after a successful start, so Sweep never passes pid 0, which waitpid takes as
  // any child in our process group.
  running_.push_back(pid);
  return TLaunch{pid, {}};
}

}  // namespace pellmark::platform
