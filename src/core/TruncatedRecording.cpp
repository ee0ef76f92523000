#include "core/TruncatedRecording.hpp"

#include <cstdio>

namespace pellmark::core {

std::string TruncatedRecordingNote(double header_seconds, double present_seconds) {
  char text[128];
  std::snprintf(text, sizeof text,
                "truncated: its header says %.1f s, the file holds %.1f s; what is there was read",
                header_seconds, present_seconds);
  return text;
}

}  // namespace pellmark::core
