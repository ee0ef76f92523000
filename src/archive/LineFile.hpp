#pragma once
// A text file written a whole line at a time with one write(2) each, so a run killed at any
// moment leaves a file whose every line is complete except, at worst, none: the report and
// the gallery's card list are valid up to their last line.
#include <string>
#include <string_view>

namespace pellmark::archive {

class TLineFile {
 public:
  // append false empties the file first. Throws std::runtime_error naming the file.
  TLineFile(std::string path, bool append);
  ~TLineFile();
  TLineFile(const TLineFile&) = delete;
  TLineFile& operator=(const TLineFile&) = delete;

  // The line and '\n'; throws std::runtime_error naming the file (a full disk...).
  void Append(std::string_view line);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace pellmark::archive
