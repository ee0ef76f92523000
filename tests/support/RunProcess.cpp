/*
 * Starts child programs with posix_spawn, sends their output to files and reads those files once
 * the child has ended. RunProcess does all of this around a temporary folder, while a caller of
 * StartProcess chooses the files and later hands them to FinishCommand. The wait comes before the
 * reading, as a running child may still be writing.
 */
#include "support/RunProcess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "support/TempDir.hpp"

extern char** environ;

namespace pellmark::test {

pid_t StartProcess(const TProcess& process, const std::filesystem::path& out,
                   const std::filesystem::path& err) {
  if (process.Args.empty()) throw std::invalid_argument("StartProcess: no program named");
  std::vector<std::string> args = process.Args;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (const auto& [name, value] : process.Env) env.push_back(name + "=" + value);
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // Inherited entries are skipped when Env names them, so the child does not get the same name
    // twice.
    if (!process.Env.contains(std::string(entry.substr(0, entry.find('='))))) env.emplace_back(entry);
  }
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since a growing vector moves its strings and
  // would leave them dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (process.ErrFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, process.ErrFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // File actions run in order, so relative out and err paths are opened from the caller's folder.
  // The program starts after the change, so a relative Args[0] is looked up in Folder.
  if (!process.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, process.Folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + process.Args[0]);
  return pid;
}

int WaitForProcess(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TProcessRun RunProcess(const TProcess& process) {
  const TempDir folder;
  const pid_t pid = StartProcess(process, folder / "out", folder / "err");
  TProcessRun run;
  run.ExitCode = WaitForProcess(pid);
  run.Out = ReadFile(folder / "out");
  run.Err = ReadFile(folder / "err");
  return run;
}

TCommandRun RunCommand(const TProcess& process) {
  TProcessRun run = RunProcess(process);
  return {run.ExitCode, SplitLines(run.Out), std::move(run.Err)};
}

TCommandRun FinishCommand(pid_t pid, const std::filesystem::path& out, const std::filesystem::path& err) {
  const int status = WaitForProcess(pid);
  return {status, SplitLines(ReadFile(out)), ReadFile(err)};
}

}  // namespace pellmark::test
