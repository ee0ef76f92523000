/*
 * Shows a run's progress on a stream in one of two forms, chosen once by the terminal flag.
 * Started takes the clock reading that Step later measures its rate from, so in terminal mode it
 * has to come before the first Step. Step either appends a full line for the recording or redraws
 * one status line, and line_open_ remembers that such a line still lacks its newline for Finish to
 * add.
 */
#include "archive/Progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pellmark::archive {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Names as they are shown: control characters would break the line (or the terminal).
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out;
}

}  // namespace

std::string Duration(double seconds) {
  // Rounded before it is split, so the parts carry: 59.6 becomes 60 and shows "1:00", 3599.6
  // becomes "1:00:00".
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

TProgress::TProgress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

void TProgress::Started(size_t total) {
  start_ = Clock::now();
  // Backdated by one interval so that the first Step is not held back by the throttle.
  last_shown_ = start_ - kRedrawInterval;
  if (!terminal_) err_ << "pellmark archive: " << total << " recordings\n" << std::flush;
}

void TProgress::Step(const TRecordingResult& result, size_t done, size_t total) {
  const Clock::time_point now = Clock::now();
  if (!terminal_) {
    err_ << '[' << done << '/' << total << "] " << StatusName(result.Status) << ": "
         << Printable(result.Path);
    if (!result.Reason.empty() && result.Status != TResultStatus::rsAlreadyDone) {
      err_ << " (" << Printable(result.Reason) << ')';
    }
    if (!result.Note.empty()) err_ << " (" << Printable(result.Note) << ')';
    err_ << '\n' << std::flush;
    return;
  }
  // The last recording gets past the throttle, so the line ends on the full count.
  if (done < total && now - last_shown_ < kRedrawInterval) return;
  last_shown_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  char line[160];
  // The escape sequence clears the old line, so a shorter text leaves no tail behind.
  std::snprintf(line, sizeof line, "\r\x1b[K%zu/%zu  %.1f/s  elapsed %s  left %s", done, total, rate,
                Duration(elapsed).c_str(),
                rate > 0 ? Duration(static_cast<double>(total - done) / rate).c_str() : "?");
  err_ << line << std::flush;
  line_open_ = true;
}

void TProgress::Finish() {
  if (line_open_) err_ << '\n' << std::flush;
  line_open_ = false;
}

}  // namespace pellmark::archive
