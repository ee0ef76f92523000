#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/DecoderLock.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;

// A child process that takes the lock and holds it until told to go or killed.
class THolder {
 public:
  explicit THolder(const fs::path& lock_file) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      try {
        const TDecoderLock lock = TakeDecoderLock(lock_file, std::nullopt);
        char c = 'L';
        if (::write(up[1], &c, 1) != 1) ::_exit(3);
        (void)!::read(down[0], &c, 1);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    from_child_ = up[0];
    to_child_ = down[1];
    char c = 0;
    if (::read(from_child_, &c, 1) != 1 || c != 'L')
      throw std::runtime_error("the holder never took the lock");
  }
  ~THolder() {
    if (pid_ > 0) Kill();
    ::close(from_child_);
    ::close(to_child_);
  }

  pid_t Pid() const { return pid_; }
  int Release() {
    char c = 'g';
    (void)!::write(to_child_, &c, 1);
    return Wait();
  }
  int Kill() {
    ::kill(pid_, SIGKILL);
    return Wait();
  }

 private:
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int from_child_ = -1;
  int to_child_ = -1;
};

// The pids /proc/locks lists as holding (or waiting for) a lock on the file. The listing is
// read in pieces while other processes lock and unlock: a lock seen twice is one holder, and
// a lock that slipped between two pieces is looked for again, up to `expected`.
std::set<long> Holders(const fs::path& file, const std::set<long>& expected = {}) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  std::ostringstream id;
  id << std::hex;
  id.width(2);
  id.fill('0');
  id << major(st.st_dev) << ":";
  id.width(2);
  id << minor(st.st_dev) << ":" << std::dec << st.st_ino;
  std::set<long> pids;
  for (int look = 0; look < 1000; ++look) {
    const std::optional<TProcLocks> locks = ReadProcLocks();
    if (!locks) break;
    std::istringstream lines(locks->Text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                                 std::istream_iterator<std::string>()};
      for (size_t i = 1; i < f.size(); ++i) {
        if (f[i] == id.str()) pids.insert(std::stol(f[i - 1]));
      }
    }
    if (locks->Whole || std::includes(pids.begin(), pids.end(), expected.begin(), expected.end())) break;
  }
  return pids;
}

// Other processes' locks coming and going all the time, as in a busy test run: enough of them
// that /proc/locks takes several reads.
class TLockChurn {
 public:
  TLockChurn(const fs::path& folder, int count) {
    int up[2];
    if (::pipe(up) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      std::vector<int> fds;
      for (int i = 0; i < count; ++i) {
        fds.push_back(::open((folder / ("churn" + std::to_string(i))).c_str(), O_RDWR | O_CREAT, 0600));
        if (fds.back() < 0 || ::flock(fds.back(), LOCK_EX) != 0) ::_exit(2);
      }
      char c = 'L';
      if (::write(up[1], &c, 1) != 1) ::_exit(3);
      // Half of them at a time, so the list's length keeps changing by many lines.
      for (;;) {
        for (size_t i = 0; i < fds.size() / 2; ++i) ::flock(fds[i], LOCK_UN);
        for (size_t i = 0; i < fds.size() / 2; ++i) ::flock(fds[i], LOCK_EX);
      }
    }
    ::close(up[1]);
    char c = 0;
    const bool ready = ::read(up[0], &c, 1) == 1 && c == 'L';
    ::close(up[0]);
    if (!ready) throw std::runtime_error("the churn never took its locks");
  }
  ~TLockChurn() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

class DecoderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    lock_file_ = dir_ / "run" / "Dunmerrow.lock";
  }
  test::TempDir dir_;
  fs::path lock_file_;
};

TEST_F(DecoderLockTest, FindsItsFileByTheEnvironment) {
  struct TEnv {
    const char* Own;
    const char* Xdg;
    std::string Expected;
  };
  const std::string tmp = "/tmp/Quenmoor-" + std::to_string(::getuid()) + "/Dunmerrow.lock";
  const TEnv cases[] = {
      {"/r/own", "/run/user/7", "/r/own/Dunmerrow.lock"},
      {"", "/run/user/7", "/run/user/7/Quenmoor/Dunmerrow.lock"},
      {nullptr, "/run/user/7", "/run/user/7/Quenmoor/Dunmerrow.lock"},
      {nullptr, "", tmp},
      {nullptr, nullptr, tmp},
  };
  test::ScopedEnv xdg;  // as the test found it, once the cases are done
  for (const TEnv& c : cases) {
    c.Own ? ::setenv("QUENMOOR_RUNTIME_DIR", c.Own, 1) : ::unsetenv("QUENMOOR_RUNTIME_DIR");
    xdg.Set("XDG_RUNTIME_DIR", c.Xdg);
    EXPECT_EQ(DecoderLockPath(), c.Expected);
  }
}

TEST_F(DecoderLockTest, MakesAPrivateFolderAndKeepsTheFile) {
  {
    const TDecoderLock lock = TakeDecoderLock();
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(lock.Path(), lock_file_);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(lock_file_));
  EXPECT_FALSE(DecoderRunning());
}

TEST_F(DecoderLockTest, SeesAHolderWithoutTakingTheLock) {
  EXPECT_FALSE(DecoderRunning());  // no file yet, and none is made
  EXPECT_FALSE(fs::exists(lock_file_));
  THolder holder(lock_file_);
  EXPECT_TRUE(DecoderRunning());
  // Only the holder has ever locked the file: this process looked, it did not lock.
  EXPECT_EQ(Holders(lock_file_, {holder.Pid()}), std::set<long>{holder.Pid()});
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_FALSE(DecoderRunning());
  EXPECT_TRUE(Holders(lock_file_).empty());
}

TEST_F(DecoderLockTest, IsFreeAgainWhenTheHolderIsKilled) {
  THolder holder(lock_file_);
  ASSERT_TRUE(DecoderRunning());
  EXPECT_EQ(holder.Kill(), 128 + SIGKILL);
  EXPECT_FALSE(DecoderRunning());
}

// A listing of many locks comes in pieces from different moments; a holder that slips
// between them is still seen, and a free file is still free.
TEST_F(DecoderLockTest, SeesTheHolderWhileOtherLocksComeAndGo) {
  {
    // Locked first, so the holder's line comes late in the listing, after those that change.
    THolder holder(lock_file_);
    const TLockChurn churn(dir_.Path(), 300);
    const std::optional<TProcLocks> locks = ReadProcLocks();
    ASSERT_TRUE(locks.has_value());
    EXPECT_FALSE(locks->Whole);
    int missed = 0;
    for (int probe = 0; probe < 1000; ++probe) missed += DecoderRunning() ? 0 : 1;
    EXPECT_EQ(missed, 0);
  }
  for (int probe = 0; probe < 100; ++probe) ASSERT_FALSE(DecoderRunning());
}

TEST(ProcLocks, AShortListingIsWholeAMissingOneIsNothing) {
  test::TempDir dir;
  test::WriteFile(dir / "locks", "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF\n");
  const std::optional<TProcLocks> locks = ReadProcLocks(dir / "locks");
  ASSERT_TRUE(locks.has_value());
  EXPECT_TRUE(locks->Whole);
  EXPECT_EQ(locks->Text, "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF\n");
  // A page's worth may have been cut short by the kernel.
  test::WriteFile(dir / "long", std::string(static_cast<size_t>(::sysconf(_SC_PAGESIZE)), 'x'));
  EXPECT_FALSE(ReadProcLocks(dir / "long")->Whole);
  EXPECT_FALSE(ReadProcLocks(dir / "missing").has_value());
}

TEST_F(DecoderLockTest, TheTryLockFallbackSeesTheHolderAndLetsGoAtOnce) {
  THolder holder(lock_file_);
  EXPECT_TRUE(LockedByTryLock(lock_file_));
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_FALSE(LockedByTryLock(lock_file_));
  // Its shared lock is gone the moment it answers: an exclusive one is granted at once.
  EXPECT_TRUE(TakeDecoderLock(lock_file_, std::chrono::milliseconds(0)).Held());
  EXPECT_FALSE(LockedByTryLock(dir_ / "missing.lock"));
}

TEST_F(DecoderLockTest, AWaitWithATimeoutRunsOutWhileAnotherHoldsIt) {
  THolder holder(lock_file_);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(TakeDecoderLock(lock_file_, std::chrono::milliseconds(150)), EDecoderLockTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_TRUE(TakeDecoderLock(lock_file_, std::chrono::milliseconds(150)).Held());
}

TEST(LocksListFile, MatchesTheDeviceAndInodeOfAHeldLock) {
  const dev_t dev = makedev(0xfe, 0x01);
  const struct {
    const char* Text;
    bool Listed;
  } cases[] = {
      {"1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF\n", true},
      {"7: POSIX  ADVISORY  WRITE 9 00:2a:55 0 EOF\n2: FLOCK  ADVISORY  READ 77 fe:01:1234 0 EOF", true},
      {"1: FLOCK  ADVISORY  WRITE 4242 fe:01:12345 0 EOF\n", false},  // another inode
      {"1: FLOCK  ADVISORY  WRITE 4242 fe:02:1234 0 EOF\n", false},   // another device
      {"1: FLOCK  ADVISORY  WRITE 4242 103:01:1234 0 EOF\n", false},
      {"1: -> FLOCK  ADVISORY  WRITE 4243 fe:01:1234 0 EOF\n", false},  // only a waiter
      {"", false},
      {"garbage\n::\n1: FLOCK fe:01:zz\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LocksListFile(c.Text, dev, 1234), c.Listed) << c.Text;
  EXPECT_TRUE(LocksListFile("3: FLOCK  ADVISORY  WRITE 1 103:0a:77 0 EOF\n", makedev(0x103, 0x0a), 77));
}

}  // namespace
}  // namespace pellmark::platform
