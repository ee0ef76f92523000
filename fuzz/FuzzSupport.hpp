#pragma once
// What every target shares: a loud end when an input leaks a resource, since a target that
// quietly runs out of file descriptors after some thousands of inputs tests nothing after
// that; and a private folder for the targets that need real files.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace pellmark::fuzz {

// The kernel hands out the lowest free descriptor, so a leak makes it climb.
inline int LowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror("fuzz: cannot open /dev/null (descriptors exhausted?)");
    std::abort();
  }
  ::close(fd);
  return fd;
}

// Call at the end of every input: aborts, saying why, when descriptors have leaked since the
// first call. The slack covers what libraries open once and keep (the first time they run).
inline void CheckDescriptors() {
  static const int baseline = LowestFreeDescriptor();
  const int now = LowestFreeDescriptor();
  if (now > baseline + 16) {
    std::fprintf(stderr, "fuzz: file descriptors leak: the lowest free one climbed from %d to %d\n", baseline,
                 now);
    std::abort();
  }
}

// A command line from a fuzz input: the words between NUL bytes. With `no_paths`, '/' becomes
// '_', so that the words name nothing outside the working folder the target chose.
inline std::vector<std::string> SplitWords(const uint8_t* data, size_t size, bool no_paths) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') {
      words.push_back(std::move(word));
      word.clear();
    } else {
      word += no_paths && c == '/' ? '_' : c;
    }
  }
  if (size > 0) words.push_back(std::move(word));
  return words;
}

// A fresh folder under $TMPDIR (or /tmp), made once per process and removed at its normal
// exit (a crash leaves it, with what the crashing input made).
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pellmark-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz: cannot make a scratch folder");
      std::abort();
    }
    return pattern;
  }();
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchFolder(), ec);
    });
    return true;
  }();
  (void)cleaned;
  return folder;
}

}  // namespace pellmark::fuzz
