#pragma once
// A fresh folder per test under the build tree's test-tmp (or the system's temp folder),
// removed with everything in it when the object goes.
#include <filesystem>
#include <string>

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

}  // namespace pellmark::test
