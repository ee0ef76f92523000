#pragma once
// Built programs run as a user or another program runs them: no shell, each argument as it
// is, standard input from /dev/null, standard output and error into files.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pellmark::test {

struct TProcess {
  std::vector<std::string> Args;           // the program's path first
  std::map<std::string, std::string> Env;  // set over the test's own environment
  std::filesystem::path Folder;            // the working folder; empty: the test's own
  int ErrFd = -1;                          // when set, standard error goes here, not to the file
};

struct TProcessRun {
  int ExitCode = -1;  // or 128 + the signal that ended it
  std::string Out;
  std::string Err;
};

// Starts the program without waiting; out and err are created or emptied. Throws
// std::runtime_error when it cannot be started.
pid_t StartProcess(const TProcess& process, const std::filesystem::path& out,
                   const std::filesystem::path& err);
// Waits for a child: its exit code, 128 + the signal that ended it, or -1 when there is none.
int WaitForProcess(pid_t pid);
// Starts the program and waits for it, its output kept in a folder of its own meanwhile.
TProcessRun RunProcess(const TProcess& process);

// A command's run as the command tests compare it: standard output as its lines.
struct TCommandRun {
  int Status = -1;  // as WaitForProcess gives it
  std::vector<std::string> Out;
  std::string Err;
};
// RunProcess, with standard output split into lines.
TCommandRun RunCommand(const TProcess& process);
// Waits for a child of StartProcess and reads the files its output went to.
TCommandRun FinishCommand(pid_t pid, const std::filesystem::path& out, const std::filesystem::path& err);

}  // namespace pellmark::test
