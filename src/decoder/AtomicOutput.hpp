#pragma once
// An output file that appears under its name only when complete: it is written to a hidden
// temporary file in the same folder and renamed over the name by Commit. Destroyed without
// Commit (an error, an exception) it removes the temporary file, so no partial image is ever
// seen under the final name.
//
// keep_existing: an existing file of the name is never replaced (Commit fails and leaves it),
// and the file is written without any name (O_TMPFILE) until Commit links it in, so even a
// process killed by SIGKILL leaves nothing behind. Where the file system cannot do that, a
// hidden temporary file and a rename that never replaces stand in.
#include <cstdio>
#include <string>

namespace pellmark::decoder {

class TAtomicOutput {
 public:
  // Throws EDecodeError when the temporary file cannot be created.
  explicit TAtomicOutput(std::string path, bool keep_existing = false);
  ~TAtomicOutput();
  TAtomicOutput(const TAtomicOutput&) = delete;
  TAtomicOutput& operator=(const TAtomicOutput&) = delete;

  std::FILE* File() const { return file_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // Flushes, closes and renames; throws EDecodeError on any failure (the temporary file goes).
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool keep_existing_ = false;
  bool committed_ = false;
};

}  // namespace pellmark::decoder
