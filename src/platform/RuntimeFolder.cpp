/*
 * Chooses the lock folder from the environment, creates it when missing and, for the /tmp
 * fallback, checks who owns it and who may enter. Callers pass the result of RuntimeFolder to
 * PrepareRuntimeFolder before opening files there; an empty string means success.
 */
#include "platform/RuntimeFolder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pellmark::platform {

namespace fs = std::filesystem;

namespace {

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// True only when neither variable decides the folder and the caller passed that very fallback;
// other folders skip the privacy check.
bool IsTmpFallback(const fs::path& folder) {
  return Getenv("QUENMOOR_RUNTIME_DIR").empty() && Getenv("XDG_RUNTIME_DIR").empty() &&
         folder == RuntimeFolder();
}

}  // namespace

fs::path RuntimeFolder() {
  if (const std::string own = Getenv("QUENMOOR_RUNTIME_DIR"); !own.empty()) return fs::path(own);
  if (const std::string runtime = Getenv("XDG_RUNTIME_DIR"); !runtime.empty())
    return fs::path(runtime) / "Quenmoor";
  return fs::path("/tmp") / ("Quenmoor-" + std::to_string(::getuid()));
}

std::string PrepareRuntimeFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    // mkdir -p, the last folder 0700 (the parents as the umask has them).
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
    // EEXIST is accepted because another program may create the folder between the test and this
    // call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot create " + folder.string() + ": " + std::strerror(errno);
    }
  }
  if (!IsTmpFallback(folder)) return {};
  return CheckPrivateFolder(folder);
}

std::string CheckPrivateFolder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return "cannot inspect " + folder.string() + ": " + std::strerror(errno);
  // lstat does not follow a link, so a link to a folder is refused here. Mode 0700 passes; 0750
  // leaves 0050 under the mask and is refused.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
    return folder.string() + " is not a private folder of this user; remove it or set QUENMOOR_RUNTIME_DIR";
  }
  return {};
}

}  // namespace pellmark::platform
