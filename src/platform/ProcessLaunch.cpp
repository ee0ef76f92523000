#include "platform/ProcessLaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace pellmark::platform {

namespace {

// Children whose reaper thread could not be started; swept at the next launch.
std::mutex unreaped_mutex;
std::vector<pid_t> unreaped;

void SweepUnreaped() {
  std::lock_guard<std::mutex> hold(unreaped_mutex);
  std::erase_if(unreaped, [](pid_t pid) {
    const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
    return got == pid || (got < 0 && errno == ECHILD);
  });
}

void WaitFor(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void Reap(pid_t pid) {
  try {
    std::thread(WaitFor, pid).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> hold(unreaped_mutex);
    unreaped.push_back(pid);
  }
}

// posix_spawn's attribute and action objects, destroyed however the launch ends.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  bool attr_ok = false;
  bool actions_ok = false;
  SpawnSetup() {
    attr_ok = posix_spawnattr_init(&attr) == 0;
    actions_ok = posix_spawn_file_actions_init(&actions) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok) posix_spawn_file_actions_destroy(&actions);
    if (attr_ok) posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

bool TSpawnLauncher::Launch(const std::string& program, const std::string& parameters,
                            const std::string& folder) {
  return Spawn(program, parameters, folder).has_value();
}

std::optional<pid_t> TSpawnLauncher::Spawn(const std::string& program, const std::string& parameters,
                                           const std::string& folder) {
  SweepUnreaped();
  if (program.empty()) return std::nullopt;
  const bool search_path = program.find('/') == std::string::npos;
  std::string path = program;
  if (!search_path) {
    // The working folder changes before the program is found, so a relative path is made
    // ours first.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(program, ec);
    if (ec) return std::nullopt;
    path = absolute.string();
  }

  SpawnSetup setup;
  if (!setup.attr_ok || !setup.actions_ok) return std::nullopt;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (posix_spawnattr_setflags(&setup.attr,
                               POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) != 0 ||
      posix_spawnattr_setsigmask(&setup.attr, &none) != 0 ||
      posix_spawnattr_setsigdefault(&setup.attr, &all) != 0) {
    return std::nullopt;
  }
  posix_spawn_file_actions_t* actions = &setup.actions;
  if (posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(actions, STDERR_FILENO, STDOUT_FILENO) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1) != 0 ||
      (!folder.empty() && posix_spawn_file_actions_addchdir_np(actions, folder.c_str()) != 0)) {
    return std::nullopt;
  }

  std::string argument = parameters;
  char* argv[] = {path.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int error = search_path ? posix_spawnp(&pid, path.c_str(), actions, &setup.attr, argv, environ)
                                : posix_spawn(&pid, path.c_str(), actions, &setup.attr, argv, environ);
  // A failed start (no such program, no such folder) is reported here by the C library,
  // which has already collected that child.
  if (error != 0) return std::nullopt;
  Reap(pid);
  return pid;
}

}  // namespace pellmark::platform
