/*
 * Reads a regular file completely into memory and writes a buffer completely to a descriptor,
 * reporting failures through errno values.
 */
#include "platform/WholeFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.hpp"

namespace pellmark::platform {

TWholeFile ReadWholeFile(const std::string& path) {
  // Status starts as rsFailed, so the early returns below need only set Error.
  TWholeFile file;
  const TUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    file.Error = errno;
    file.Status = file.Error == ENOENT ? TReadStatus::rsMissing : TReadStatus::rsFailed;
    return file;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    file.Error = errno;
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return file;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      file.Error = errno;
      return file;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  file.Status = TReadStatus::rsOk;
  // Handed over only after the end was reached, so a failed read never returns partial bytes.
  file.Bytes = std::move(bytes);
  file.Mode = st.st_mode & 07777;
  return file;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A return of 0 does not set errno, so the caller would otherwise see a stale value.
      if (put == 0) errno = EIO;
      return false;
    }
    // After 4 of 10 bytes are taken, the next turn writes the remaining 6.
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

}  // namespace pellmark::platform
