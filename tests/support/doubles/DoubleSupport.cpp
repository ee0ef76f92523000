/*
 * Small helpers through which a double reads its settings from the environment and leaves its
 * results in files. A log that is unset or cannot be opened is passed over in silence, while
 * WriteWhole reports its failures to the caller.
 */
#include "DoubleSupport.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pellmark::test::doubles {

std::string Env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : fallback;
}

int EnvMs(const char* name, int fallback) {
  const std::string text = Env(name);
  int value = fallback;
  // from_chars leaves value alone when it finds no number or one out of range, so the fallback
  // stands; "150ms" gives 150.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void AppendToLog(const char* variable, const std::string& line) {
  const std::string path = Env(variable);
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  // One write, so the lines of two doubles never interleave.
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes the buffer, so a full disk may show only here. The rename comes after both
  // checks, so a failed write leaves path as it was.
  if (std::fclose(file) != 0 || !written) return false;
  return std::rename(part.c_str(), path.c_str()) == 0;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace pellmark::test::doubles
