#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/RunLock.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class RunLockTest : public ::testing::Test {
 protected:
  RunLockTest() {
    fs::create_directories(tmp_ / "src");
    fs::create_directories(tmp_ / "dst");
    fs::create_directories(tmp_ / "other");
  }
  fs::path Dir(const std::string& name) const { return tmp_ / name; }

  test::TempDir tmp_;
  test::ScopedEnv env_{"QUENMOOR_RUNTIME_DIR", (tmp_.Path() / "run").c_str()};
};

TEST_F(RunLockTest, SecondRunOverTheSameFoldersIsRefusedNamingTheHolder) {
  const TRunLock first = TRunLock::TryAcquire(Dir("src"), Dir("dst"));
  ASSERT_TRUE(first.Held()) << first.Refusal();
  const TRunLock second = TRunLock::TryAcquire(Dir("src"), Dir("dst"));
  EXPECT_FALSE(second.Held());
  EXPECT_THAT(second.Refusal(), HasSubstr("another run (process " + std::to_string(::getpid()) + ")"));
  EXPECT_THAT(second.Refusal(), HasSubstr(fs::canonical(Dir("src")).string()));
}

TEST_F(RunLockTest, SharingEitherFolderUnderAnySpellingExcludes) {
  fs::create_symlink(Dir("src"), Dir("link"));
  const TRunLock first = TRunLock::TryAcquire(Dir("src"), Dir("dst"));
  ASSERT_TRUE(first.Held());
  struct Case {
    fs::path source, dest;
    bool held;
  };
  const Case cases[] = {
      {Dir("link"), Dir("other"), false},                    // the source through a symbolic link
      {tmp_.Path() / "other/../src/", Dir("other"), false},  // with ".." and a trailing '/'
      {Dir("other"), Dir("dst"), false},                     // another source into the same images
      {Dir("other"), Dir("src"), false},                     // writing into the other's source
      {Dir("other"), Dir("other"), true},                    // nothing shared
  };
  for (const Case& c : cases) {
    const TRunLock lock = TRunLock::TryAcquire(c.source, c.dest);
    EXPECT_EQ(lock.Held(), c.held) << c.source << " -> " << c.dest << ": " << lock.Refusal();
  }
}

// A destination the run has yet to create, and spellings that end in '/', name one folder:
// "/data/out/" and "/data/out" must meet on one lock file, as existing folders do.
TEST_F(RunLockTest, EverySpellingOfOneFolderIsOneLockEvenBeforeTheFolderExists) {
  const fs::path missing = Dir("new");
  const std::vector<std::vector<fs::path>> spellings = {
      {Dir("src"), Dir("src") / "", Dir("src") / ".", tmp_.Path() / "gone" / ".." / "src" / ""},
      {missing, missing / "", missing / ".", missing / "sub" / ".."},
      {tmp_.Path(), tmp_.Path() / "", Dir("gone") / ".." / ""},
  };
  for (const std::vector<fs::path>& folder : spellings) {
    for (const fs::path& spelling : folder) {
      EXPECT_EQ(TRunLock::LockFileFor(spelling), TRunLock::LockFileFor(folder.front())) << spelling;
    }
  }
  EXPECT_NE(TRunLock::LockFileFor(missing), TRunLock::LockFileFor(Dir("src")));

  const TRunLock first = TRunLock::TryAcquire(Dir("other"), missing / "");
  ASSERT_TRUE(first.Held()) << first.Refusal();
  const TRunLock second = TRunLock::TryAcquire(Dir("src"), missing);
  EXPECT_FALSE(second.Held());
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(RunLockTest, ReleaseMoveAndEndFreeTheFolders) {
  TRunLock first = TRunLock::TryAcquire(Dir("src"), Dir("src"));
  ASSERT_TRUE(first.Held());
  TRunLock moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_FALSE(TRunLock::TryAcquire(Dir("src"), Dir("dst")).Held());
  moved.Release();
  {
    const TRunLock again = TRunLock::TryAcquire(Dir("src"), Dir("dst"));
    EXPECT_TRUE(again.Held());
  }
  EXPECT_TRUE(TRunLock::TryAcquire(Dir("src"), Dir("dst")).Held());
}

TEST_F(RunLockTest, AKilledHolderFreesItsLock) {
  int up[2];
  ASSERT_EQ(::pipe(up), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const TRunLock lock = TRunLock::TryAcquire(Dir("src"), Dir("dst"));
    const char c = lock.Held() ? 'L' : 'x';
    (void)!::write(up[1], &c, 1);
    for (;;) ::pause();
  }
  ::close(up[1]);
  char c = 0;
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  ::close(up[0]);
  ASSERT_EQ(c, 'L');
  const TRunLock refused = TRunLock::TryAcquire(Dir("dst"), Dir("other"));
  EXPECT_THAT(refused.Refusal(), HasSubstr("process " + std::to_string(child)));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(TRunLock::TryAcquire(Dir("src"), Dir("dst")).Held());
}

TEST_F(RunLockTest, AnUnusableRuntimeFolderIsARefusalNotACrash) {
  test::WriteFile(tmp_ / "file", "x");
  const test::ScopedEnv env("QUENMOOR_RUNTIME_DIR", (tmp_.Path() / "file" / "run").c_str());
  const TRunLock lock = TRunLock::TryAcquire(Dir("src"), Dir("dst"));
  EXPECT_FALSE(lock.Held());
  EXPECT_THAT(lock.Refusal(), HasSubstr("cannot take the run lock"));
}

}  // namespace
}  // namespace pellmark::platform
