#pragma once
// Starting a companion program the way a desktop shell would, and then leaving it alone.
//
// The program gets exactly one argument, the parameter string, unchanged: no shell sees it,
// so blanks, quotes and '$' in a recording's path reach the program as they are. The child
// starts in the given working folder (ours when none is given), with standard input from
// /dev/null, standard output on our standard error (so nothing it prints mixes with what a
// command-line run writes on standard output), its standard error shared with ours, no other
// descriptor of ours, every signal at its default action and none blocked, and in a session
// of its own: Ctrl-C at our terminal and the end of our session do not reach it, since we
// never stop a companion.
//
// Every child started here is reaped when it ends, by a thread that waits for that one
// process id only, so no zombie is left and other users of waitpid are not disturbed.
#include <sys/types.h>

#include <optional>
#include <string>

namespace pellmark::platform {

class IProcessLauncher {
 public:
  virtual ~IProcessLauncher() = default;
  // Starts program with parameters as its one argument, in folder when it is not empty.
  // Returns whether the program started; callers may ignore it, as a program that could not
  // be started simply never runs. Never throws.
  virtual bool Launch(const std::string& program, const std::string& parameters,
                      const std::string& folder) = 0;
};

// The real one, with posix_spawn. A program path without '/' is looked up on PATH; a relative
// path with '/' is taken from our working folder, not the child's.
class TSpawnLauncher : public IProcessLauncher {
 public:
  bool Launch(const std::string& program, const std::string& parameters, const std::string& folder) override;
  // The same, giving the child's process id (nullopt when it did not start).
  std::optional<pid_t> Spawn(const std::string& program, const std::string& parameters,
                             const std::string& folder);
};

}  // namespace pellmark::platform
