#pragma once
// An output file of the decoder: the project's atomic writer (platform/AtomicFile.hpp) with the
// decoder's error type and wording. It appears under its name only when complete; destroyed
// without Commit (an error, an exception) it leaves nothing of itself behind.
//
// keep_existing: an existing file of the name is never replaced (Commit fails and leaves it).
#include <cstdio>
#include <string>

#include "platform/AtomicFile.hpp"

namespace pellmark::decoder {

class TAtomicOutput {
 public:
  // Throws EDecodeError when the temporary file cannot be created.
  explicit TAtomicOutput(std::string path, bool keep_existing = false);
  TAtomicOutput(const TAtomicOutput&) = delete;
  TAtomicOutput& operator=(const TAtomicOutput&) = delete;

  std::FILE* File() const { return file_; }
  const std::string& TemporaryPath() const { return output_.TemporaryPath(); }
  // Flushes, syncs and names the file; throws EDecodeError on any failure (the temporary goes).
  void Commit();

 private:
  platform::TAtomicFile output_;
  std::FILE* file_ = nullptr;
};

}  // namespace pellmark::decoder
