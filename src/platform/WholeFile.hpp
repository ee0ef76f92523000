#pragma once
// Whole files read and written through one descriptor, for the small text files the programs
// keep (the pass list, the settings store, the tracker's pass files). Nothing here throws:
// the result says what happened and the caller decides what it means.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace pellmark::platform {

enum class TReadStatus {
  rsOk,
  rsMissing,  // no file of that name (ENOENT)
  rsFailed,   // there, but not a regular file or not readable to its end
};

struct TWholeFile {
  TReadStatus Status = TReadStatus::rsFailed;
  std::string Bytes;  // empty unless Status is rsOk
  mode_t Mode = 0;    // the permission bits, when Status is rsOk
  int Error = 0;      // errno of the failure, when there was one
};

// Opens path read-only (following links), refuses anything but a regular file and reads it
// to its end, retrying interrupted reads.
TWholeFile ReadWholeFile(const std::string& path);

// Writes every byte to fd, retrying interrupted and short writes; false (with errno set) on
// the first error. A write of zero bytes by the kernel counts as EIO.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace pellmark::platform
