#pragma once
// An output file that appears under its name only when complete: it is written to a hidden
// temporary file in the same folder and renamed over the name by Commit. Destroyed without
// Commit (an error, an exception) it removes the temporary file, so no partial image is ever
// seen under the final name.
#include <cstdio>
#include <string>

namespace pellmark::decoder {

class TAtomicOutput {
 public:
  // Throws EDecodeError when the temporary file cannot be created.
  explicit TAtomicOutput(std::string path);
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
  bool committed_ = false;
};

}  // namespace pellmark::decoder
