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
// A launch that fails says why at once (no such program, not executable, an argument longer
// than the system takes, no such working folder): a caller need not wait for a program that
// never started. A program that starts and then ends is known from its end, which the caller
// can ask for without waiting.
#include <sys/types.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pellmark::platform {

// How a child ended.
struct TChildEnd {
  bool Exited = true;  // it exited; else a signal ended it
  int Code = 0;        // its exit status, or the signal's number
  bool Failed() const { return !Exited || Code != 0; }
  // "exited with status 1", "was killed by signal 6 (Aborted)".
  std::string Text() const;
};

struct TLaunch {
  pid_t Pid = 0;      // the child, when it started
  std::string Error;  // why it did not start, when it did not
  bool Started() const { return Pid > 0; }
};

class IProcessLauncher {
 public:
  virtual ~IProcessLauncher() = default;
  // Starts program with parameters as its one argument, in folder when it is not empty.
  // Never throws: a program that could not be started comes back with its reason.
  virtual TLaunch Launch(const std::string& program, const std::string& parameters,
                         const std::string& folder) = 0;
  // How a child of an earlier Launch ended; nullopt while it runs (or for a process this
  // launcher did not start, or whose end it no longer keeps). Never waits.
  virtual std::optional<TChildEnd> Ended(pid_t pid) = 0;
};

// The real one, with posix_spawn. A program path without '/' is looked up on PATH; a relative
// path with '/' is taken from our working folder, not the child's.
//
// Children are reaped without waiting, for this launcher's own children only (so other users
// of waitpid are not disturbed): at every launch, at every Ended() and when the launcher
// goes. A child that ends between those stays a zombie only until the next of them; one still
// running when the launcher goes is collected by the system when we exit. The ends of the
// last kKeptEnds children are kept for Ended().
class TSpawnLauncher : public IProcessLauncher {
 public:
  static constexpr size_t kKeptEnds = 256;

  TSpawnLauncher() = default;
  ~TSpawnLauncher() override;
  TSpawnLauncher(const TSpawnLauncher&) = delete;
  TSpawnLauncher& operator=(const TSpawnLauncher&) = delete;

  TLaunch Launch(const std::string& program, const std::string& parameters,
                 const std::string& folder) override;
  std::optional<TChildEnd> Ended(pid_t pid) override;
  // Children started and not yet seen to end.
  size_t Running() const { return running_.size(); }

 private:
  void Sweep();

  std::vector<pid_t> running_;
  std::deque<std::pair<pid_t, TChildEnd>> ended_;
};

}  // namespace pellmark::platform
