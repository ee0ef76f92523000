#pragma once
// A folder of its own for a benchmark program's files, under $PELLMARK_BENCH_TMP (default
// /tmp), removed with everything in it when the object goes.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pellmark::bench {

class TBenchFolder {
 public:
  // prefix names the folder: prefix-XXXXXX.
  explicit TBenchFolder(const std::string& prefix) {
    const char* base = std::getenv("PELLMARK_BENCH_TMP");
    std::string pattern =
        (std::filesystem::path(base && *base ? base : "/tmp") / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
  }
  ~TBenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pellmark::bench
