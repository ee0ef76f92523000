#pragma once
// The run's progress on standard error. On a terminal: one line rewritten in place, at most
// ten times a second, "done/total  rate/s  elapsed  left" (the time left estimated from the
// rate so far). Otherwise (a log file, a job engine's capture): one plain line per recording,
// "[done/total] status: path", with the reason where there is one.
#include <chrono>
#include <ostream>
#include <string>

#include "archive/RecordingResult.hpp"

namespace pellmark::archive {

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds);

class TProgress {
 public:
  TProgress(std::ostream& err, bool terminal);
  void Started(size_t total);
  void Step(const TRecordingResult& result, size_t done, size_t total);
  // Ends the rewritten line, so what follows starts on a line of its own.
  void Finish();

 private:
  std::ostream& err_;
  bool terminal_;
  bool line_open_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace pellmark::archive
