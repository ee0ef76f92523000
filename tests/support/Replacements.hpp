#pragma once
// How many times a file was given its name anew (a rename over it, a link or a creation), as
// the kernel reports it with inotify: a count of the writes that replaced the file, taken from
// the outside, of this process or of any other, with no help from the writer.
#include <filesystem>
#include <string>

namespace pellmark::test {

class TReplacementCount {
 public:
  // Starts counting for the file of this path; its folder must exist.
  explicit TReplacementCount(const std::filesystem::path& file);
  ~TReplacementCount();
  TReplacementCount(const TReplacementCount&) = delete;
  TReplacementCount& operator=(const TReplacementCount&) = delete;

  // The replacements since the start (or the last Reset), the finished ones all counted:
  // the kernel queues each event before the call that caused it returns.
  int Count();
  void Reset() {
    Count();
    count_ = 0;
  }

 private:
  std::string name_;
  int fd_ = -1;
  int count_ = 0;
};

}  // namespace pellmark::test
