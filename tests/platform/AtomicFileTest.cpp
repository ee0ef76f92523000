// The one atomic writer: a file appears whole under its name or not at all, an existing file
// is replaced or kept as asked, and what killed writers leave is removed by the next writer of
// the same target, while a live writer's file and everything else stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/AtomicFile.hpp"
#include "support/KilledWriter.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;
using test::FolderNames;
using test::HiddenNames;
using test::ReadFile;
using test::WriteFile;

const std::string kBig(100000, 'x');

void WriteWhole(const fs::path& path, TAtomicMode mode, const std::string& bytes) {
  TAtomicFile file(path.string(), mode);
  file.Write(bytes);
  file.Commit();
}

// A pid no process has: a child that has exited and been reaped.
pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(AtomicFile, ReplacesOrKeepsAnExistingFileAndLeavesNoTemporary) {
  test::TempDir dir;
  const fs::path path = dir / "picture.png";
  WriteFile(path, "old");

  WriteWhole(path, TAtomicMode::amReplace, "new");
  EXPECT_EQ(ReadFile(path), "new");

  try {
    WriteWhole(path, TAtomicMode::amKeepExisting, "newer");
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const EAtomicFileError& e) {
    EXPECT_TRUE(e.NameTaken());
    EXPECT_EQ(std::string(e.what()), path.string() + ": a file of that name exists; it is left as it is");
  }
  EXPECT_EQ(ReadFile(path), "new");

  // A taken name may be traded for another; the file is committed once.
  TAtomicFile file(path.string(), TAtomicMode::amKeepExisting);
  file.Write("third");
  EXPECT_FALSE(file.CommitAs(path.string()));
  EXPECT_TRUE(file.CommitAs((dir / "picture-1.png").string()));
  EXPECT_EQ(ReadFile(dir / "picture-1.png"), "third");
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"picture-1.png", "picture.png"}));
}

TEST(AtomicFile, AFileNeverCommittedLeavesNothingAndTheOldFileWhole) {
  test::TempDir dir;
  const fs::path path = dir / "PassList.txt";
  WriteFile(path, "old");
  for (const TAtomicMode mode : {TAtomicMode::amReplace, TAtomicMode::amKeepExisting}) {
    {
      TAtomicFile file(path.string(), mode);
      file.Write(kBig);
      std::fputs("more", file.File());
    }
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"PassList.txt"});
    EXPECT_EQ(ReadFile(path), "old");
  }
  // A folder that is not there: the reason, and nothing made.
  try {
    TAtomicFile file((dir / "gone" / "x.txt").string(), TAtomicMode::amReplace);
    ADD_FAILURE() << "made a file in a missing folder";
  } catch (const EAtomicFileError& e) {
    EXPECT_EQ(e.Error(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("x.txt: cannot create the file: No such file"), std::string::npos);
  }
}

TEST(AtomicFile, PermissionsAreTheUmasksOrTheOnesAsked) {
  test::TempDir dir;
  const mode_t mask = ::umask(027);
  WriteWhole(dir / "plain", TAtomicMode::amReplace, "a");
  WriteWhole(dir / "kept", TAtomicMode::amKeepExisting, "a");
  {
    TAtomicFile file((dir / "store").string(), TAtomicMode::amReplace, 0600);
    file.Write("a");
    file.Commit();
  }
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat((dir / "kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat((dir / "store").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A write in another process, as the next run of a program makes it; fails the test unless
// the write was whole.
void WriteInAnotherProcess(const fs::path& path, const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      WriteWhole(path, TAtomicMode::amReplace, bytes);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A writer stopped in the middle of its write is alive: its file stays through other writes
// in the folder. Killed, its file goes with the first write into the folder of a process that
// starts after it, whatever file that process writes, and nothing else goes. A process reads a
// folder for leftovers once: what is killed after its first write there waits for the next.
TEST(AtomicFile, AKilledWritersTemporaryGoesWithTheNextWriteALiveOnesStays) {
  test::TempDir dir;
  const fs::path path = dir / "PassList.txt";
  WriteFile(path, "old");
  const pid_t dead = DeadPid();
  // Names that are not the target's leftovers, or not a dead writer's.
  const std::vector<std::string> others = {
      ".PassList.txt.lock",
      ".PassList.txt.abc123",                                         // no pid
      ".PassList.txt." + std::to_string(dead) + ".ab12.tmp",          // not six letters
      ".PassList.txt." + std::to_string(dead) + ".ab-12c.tmp",        // not letters
      ".PassList.txt.x" + std::to_string(dead) + ".ab12cd.tmp",       // not a pid
      ".PassList.txt." + std::to_string(dead) + ".ab12cd.tmp.bak",    // not the suffix
      "PassList.txt." + std::to_string(dead) + ".ab12cd.tmp",         // not hidden
      ".PassList.txt." + std::to_string(::getpid()) + ".Mine00.tmp",  // this live process's
      "notes.txt",
  };
  for (const std::string& name : others) WriteFile(dir / name, "someone's");
  // Another file's, or one whose name is cut: a dead writer's all the same.
  const std::vector<std::string> dead_writers = {
      ".Other.txt." + std::to_string(dead) + ".ab12cd.tmp",
      ".a." + std::to_string(dead) + ".ab12cd.tmp",
      "." + std::string(236, 'n') + "." + std::to_string(dead) + ".ab12cd.tmp",
  };
  for (const std::string& name : dead_writers) WriteFile(dir / name, "a dead writer's");

  test::TStoppedWriter stopped([&] {
    // Left open on purpose: the child stops in the middle of its write.
    (new TAtomicFile(path.string(), TAtomicMode::amReplace))->Write(kBig);
  });
  const size_t hidden = HiddenNames(dir.Path()).size() - 1;  // the others', and the stopped one's
  std::string live;
  for (const std::string& name : HiddenNames(dir.Path()))
    if (name.starts_with(".PassList.txt." + std::to_string(stopped.Pid()) + ".")) live = name;
  ASSERT_FALSE(live.empty());
  WriteWhole(path, TAtomicMode::amReplace, "second");
  EXPECT_TRUE(fs::exists(dir / live)) << "a live writer's file was removed";
  for (const std::string& name : dead_writers)
    EXPECT_FALSE(fs::exists(dir / name)) << name;  // the stopped one's write

  stopped.Kill();
  test::RunKilledMidWrite([&] { WriteWhole(path, TAtomicMode::amReplace, kBig); });
  EXPECT_FALSE(fs::exists(dir / live));
  EXPECT_EQ(HiddenNames(dir.Path()).size(), hidden + 1);  // the killed writer's own
  // This process has read the folder: the killed writer's file waits for the next process.
  WriteWhole(path, TAtomicMode::amReplace, "third");
  WriteWhole(dir / "Other.txt", TAtomicMode::amReplace, "other");
  EXPECT_EQ(HiddenNames(dir.Path()).size(), hidden + 1);
  WriteInAnotherProcess(dir / "notes.txt", "the next run's");
  std::vector<std::string> expected = others;
  expected.push_back("Other.txt");
  expected.push_back("PassList.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(dir.Path()), expected);
  EXPECT_EQ(ReadFile(path), "third");
  EXPECT_EQ(ReadFile(dir / "notes.txt"), "the next run's");
  for (const std::string& name : others) {
    if (name != "notes.txt") {
      EXPECT_EQ(ReadFile(dir / name), "someone's") << name;
    }
  }
}

// A dead pid in the name is not enough: a file someone holds locked (a writer in another PID
// namespace sharing the folder) stays until the lock is let go.
TEST(AtomicFile, ALockedTemporaryStaysWhateverItsPid) {
  test::TempDir dir;
  const fs::path path = dir / "registry.reg";
  const fs::path leftover = dir / (".registry.reg." + std::to_string(DeadPid()) + ".Held01.tmp");
  WriteFile(leftover, "held");
  const int held = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // Another open file description, as another process would have.
  test::TStoppedWriter holder([&] {
    if (::flock(held, LOCK_EX) != 0) ::_exit(3);
  });
  ::close(held);
  EXPECT_EQ(RemoveStaleTemporaries(path.string()), 0);
  EXPECT_TRUE(fs::exists(leftover));
  holder.Kill();
  EXPECT_EQ(RemoveStaleTemporaries(path.string()), 1);
  EXPECT_FALSE(fs::exists(leftover));
}

// The temporary's name is cut to fit a file name; its leftovers are still known as the
// target's.
TEST(AtomicFile, ALongTargetNameStillFindsItsLeftovers) {
  test::TempDir dir;
  const fs::path path = dir / (std::string(250, 'n') + ".png");
  test::RunKilledMidWrite([&] { WriteWhole(path, TAtomicMode::amReplace, kBig); });
  ASSERT_EQ(HiddenNames(dir.Path()).size(), 1u);
  WriteWhole(path, TAtomicMode::amReplace, "whole");
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{path.filename().string()});
}

}  // namespace
}  // namespace pellmark::platform
