// What it costs to write a picture safely: a 4 MB file (about a 15-minute pass's main image)
// through the atomic writer (write, fsync, rename or link, fsync of the folder), against the
// same bytes written and renamed without any fsync, as the decoder once wrote its images.
// The files go to a folder made in $TMPDIR (default /tmp): point it at the disk that matters.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/AtomicFile.hpp"

namespace {

using pellmark::platform::TAtomicFile;
using pellmark::platform::TAtomicMode;

const std::string kPicture(4 << 20, 'p');

class TFolder {
 public:
  TFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/atomic-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder for the benchmark");
    path_ = pattern;
  }
  ~TFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void BM_AtomicFileReplace(benchmark::State& state) {
  const TFolder folder;
  const std::string path = folder.File("picture.png");
  for (auto _ : state) {
    TAtomicFile file(path, TAtomicMode::amReplace);
    std::fwrite(kPicture.data(), 1, kPicture.size(), file.File());
    file.Commit();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPicture.size()));
}

void BM_AtomicFileKeepExisting(benchmark::State& state) {
  const TFolder folder;
  const std::string path = folder.File("picture.png");
  for (auto _ : state) {
    TAtomicFile file(path, TAtomicMode::amKeepExisting);
    std::fwrite(kPicture.data(), 1, kPicture.size(), file.File());
    file.Commit();
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPicture.size()));
}

void BM_UnsyncedRename(benchmark::State& state) {
  const TFolder folder;
  const std::string path = folder.File("picture.png"), temporary = folder.File(".picture.png.tmp");
  for (auto _ : state) {
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    std::fwrite(kPicture.data(), 1, kPicture.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPicture.size()));
}

// A writer with a named temporary reads the folder for leftovers on the process's first write
// there only; an unnamed one (keeping existing files) never: a small file written again and
// again in a folder of range(1) other files (an archive's flat destination, as a redo run
// writes it), replacing (range(0) = 0) or kept (1).
void BM_AtomicFileInAFullFolder(benchmark::State& state) {
  const TFolder folder;
  for (int64_t i = 0; i < state.range(1); ++i)
    std::fclose(std::fopen(folder.File(std::to_string(i) + ".png").c_str(), "wb"));
  const std::string path = folder.File("report.txt");
  const TAtomicMode mode = state.range(0) == 0 ? TAtomicMode::amReplace : TAtomicMode::amKeepExisting;
  for (auto _ : state) {
    TAtomicFile file(path, mode);
    file.Write("a line\n");
    file.Commit();
    if (mode == TAtomicMode::amKeepExisting) {
      state.PauseTiming();
      ::unlink(path.c_str());
      state.ResumeTiming();
    }
  }
}

BENCHMARK(BM_AtomicFileReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicFileInAFullFolder)
    ->ArgsProduct({{0, 1}, {0, 20000, 100000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicFileKeepExisting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsyncedRename)->Unit(benchmark::kMillisecond);

}  // namespace
