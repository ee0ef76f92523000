#pragma once
// A fresh folder per test under the build tree's test-tmp (or the system's temp folder),
// removed with everything in it when the object goes; and the writing and reading back of the
// files tests put there.
#include <filesystem>
#include <string>
#include <vector>

namespace pellmark::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating its folder; returns the path.
std::filesystem::path WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// The lines of a text without their '\n'; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);
// Names in a folder, sorted, hidden ones included.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);
// Only those that begin with a dot, sorted.
std::vector<std::string> HiddenNames(const std::filesystem::path& folder);

}  // namespace pellmark::test
