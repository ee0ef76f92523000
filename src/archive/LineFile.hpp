#pragma once
// A text file written a whole line at a time with one write(2) each, so a run killed at any
// moment leaves a file whose every line is complete except, at worst, none: the report and
// the gallery's card list are valid up to their last line. Several runs may add to one file
// at once (the shards of an archive share a gallery, may share a report): appending, each
// line goes in under an exclusive flock(2) on an O_APPEND descriptor, so lines of different
// runs never mix, even where the file system does not make an appending write atomic.
#include <string>
#include <string_view>

#include "platform/UniqueFd.hpp"

namespace pellmark::archive {

class TLineFile {
 public:
  // append false empties the file first. Throws std::runtime_error naming the file.
  TLineFile(std::string path, bool append);
  // A file already open for writing (appending, for a file others share).
  TLineFile(std::string path, platform::TUniqueFd fd);
  TLineFile(const TLineFile&) = delete;
  TLineFile& operator=(const TLineFile&) = delete;

  // The line and '\n'; throws std::runtime_error naming the file (a full disk...).
  void Append(std::string_view line);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  platform::TUniqueFd fd_;
  std::string buffer_;
};

}  // namespace pellmark::archive
