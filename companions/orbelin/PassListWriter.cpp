#include "orbelin/PassListWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/StringList.hpp"
#include "passlist/PassList.hpp"
#include "platform/WholeFile.hpp"

namespace pellmark::orbelin {

TMergeResult MergePassList(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  core::StringList merged = passlist::SortedPassLines();
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    const std::optional<std::vector<std::string>> existing = passlist::ReadPassListFile(file.string());
    if (!existing)
      throw std::runtime_error("cannot read the pass list " + file.string() + ": left as it was");
    passlist::MergePassLines(merged, *existing);
  }
  TMergeResult result;
  result.Added = passlist::MergePassLines(merged, lines);
  result.Total = merged.Count();
  const std::string bytes = passlist::PassListText(merged);

  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  auto fail = [&](const std::string& what, int code) -> std::runtime_error {
    return std::runtime_error(what + " " + file.string() + ": " + std::strerror(code) +
                              " (the pass list is left as it was)");
  };
  if (fd < 0) throw fail("cannot write a new pass list beside", errno);
  struct stat old {};
  const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const bool written = fchmod(fd, mode) == 0 && platform::WriteAll(fd, bytes) && fsync(fd) == 0;
  const int write_error = errno;
  if (close(fd) != 0 || !written) {
    unlink(temporary.c_str());
    throw fail("cannot write the new pass list for", written ? errno : write_error);
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    throw fail("cannot replace", code);
  }
  return result;
}

}  // namespace pellmark::orbelin
