#include "platform/ExePath.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace pellmark::platform {

namespace fs = std::filesystem;

fs::path ExePath() {
  std::vector<char> buffer(256);
  while (true) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      // The kernel marks an executable replaced or removed while running.
      constexpr std::string_view kDeleted = " (deleted)";
      if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
      return fs::path(path);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExeBaseName(const fs::path& exe) { return exe.filename().stem().string(); }

std::string ExeBaseName() {
  const fs::path exe = ExePath();
  if (!exe.empty()) return ExeBaseName(exe);
  return ExeBaseName(fs::path(program_invocation_short_name));
}

}  // namespace pellmark::platform
