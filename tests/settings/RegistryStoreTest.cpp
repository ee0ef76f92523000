#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "settings/RegistryStore.hpp"
#include "support/KilledWriter.hpp"
#include "support/Replacements.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"

namespace pellmark::settings {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

constexpr std::string_view kKey = "\\Software\\Quenmoor\\pellmark";

std::vector<std::string> FolderListing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::string_view kOldStore =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"SourcePath\"=\"/old\"\n";

TEST(RegistryStoreTest, MissingFileReadsEmptyAndFirstWriteCreatesFolderAndFile) {
  TempDir dir;
  RegistryStore store(dir / "config/Quenmoor/registry.reg");
  EXPECT_FALSE(store.KeyExists(kKey));
  EXPECT_FALSE(store.ReadString(kKey, "SourcePath"));

  ASSERT_TRUE(store.WriteString(kKey, "SourcePath", "/data/wav"));
  ASSERT_TRUE(store.WriteDword(kKey, "UseLocalTime", 1));
  EXPECT_EQ(ReadFile(store.Path()),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"SourcePath\"=\"/data/wav\"\n"
            "\"UseLocalTime\"=dword:00000001\n");
  EXPECT_EQ(store.ReadString(kKey, "sourcepath"), "/data/wav");
  EXPECT_EQ(store.ReadDword(kKey, "UseLocalTime"), 1u);
  // Each kind reads only as itself.
  EXPECT_FALSE(store.ReadDword(kKey, "SourcePath"));
  EXPECT_FALSE(store.ReadString(kKey, "UseLocalTime"));
  EXPECT_EQ(FolderListing(store.Path().parent_path()),
            (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST(RegistryStoreTest, WriteKeepsWhatOthersWroteSinceOurLastRead) {
  TempDir dir;
  RegistryStore ours(dir / "registry.reg");
  RegistryStore theirs(dir / "registry.reg");
  ASSERT_TRUE(ours.WriteString(kKey, "SourcePath", "/a"));
  const RegistryDocument stale = ours.Read();
  ASSERT_TRUE(theirs.WriteString("\\Software\\Quenmoor\\App Paths", "Orbelin", "/opt/orbelin"));
  ASSERT_TRUE(ours.Update([](RegistryDocument& doc) {
    doc.SetString(kKey, "DestPath", "/b");
    doc.SetDword(kKey, "RenameOverlay", 0);
  }));
  EXPECT_FALSE(stale.KeyExists("\\Software\\Quenmoor\\App Paths"));
  EXPECT_EQ(ours.ReadString("\\Software\\Quenmoor\\App Paths", "Orbelin"), "/opt/orbelin");
  EXPECT_EQ(ours.ReadString(kKey, "SourcePath"), "/a");
  EXPECT_EQ(ours.ReadString(kKey, "DestPath"), "/b");
  EXPECT_EQ(ours.ReadDword(kKey, "RenameOverlay"), 0u);
}

// Every writer gets its own store object, as separate programs would; it sets its values
// `together` at a time, in one write each.
void WriteMany(const fs::path& path, int writer, int count, int together = 1) {
  RegistryStore store(path);
  const std::string key = "\\Software\\Quenmoor\\writer" + std::to_string(writer);
  for (int first = 0; first < count; first += together) {
    store.Update([&](RegistryDocument& doc) {
      for (int i = first; i < std::min(count, first + together); ++i)
        doc.SetDword(key, "v" + std::to_string(i), static_cast<std::uint32_t>(writer * 1000 + i));
    });
  }
}

void ExpectAllWritten(const fs::path& path, int writers, int count) {
  const RegistryDocument doc = RegistryStore(path).Read();
  EXPECT_EQ(doc.Entries().size(), static_cast<std::size_t>(writers * count));
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(doc.Find("\\Software\\Quenmoor\\writer" + std::to_string(w), "v" + std::to_string(i)),
                RegistryValue::Dword(static_cast<std::uint32_t>(w * 1000 + i)))
          << w << "/" << i;
    }
  }
}

TEST(RegistryStoreTest, ConcurrentWritersInThreadsLoseNothing) {
  TempDir dir;
  constexpr int kWriters = 6, kCount = 30;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) threads.emplace_back(WriteMany, dir / "registry.reg", w, kCount, 1);
  for (auto& t : threads) t.join();
  ExpectAllWritten(dir / "registry.reg", kWriters, kCount);
}

TEST(RegistryStoreTest, ConcurrentWritersInProcessesLoseNothing) {
  constexpr int kWriters = 4, kCount = 30;
  for (const int together : {1, 7}) {
    SCOPED_TRACE(together);
    TempDir dir;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        WriteMany(dir / "registry.reg", w, kCount, together);
        ::_exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectAllWritten(dir / "registry.reg", kWriters, kCount);
  }
}

// Tests run as root, where permissions do not stop a write; these make it fail by other means.
TEST(RegistryStoreTest, FailedWriteLeavesThePreviousFileWhole) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& store)> breakIt;
  };
  const Case cases[] = {
      {"lock file cannot be opened", [](const fs::path& p) { fs::create_directory(p.string() + ".lock"); }},
      {"disk full while writing", nullptr},  // run in a child with a file-size limit, below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path path = WriteFile(dir / "registry.reg", std::string(kOldStore));
    const std::string big(100000, 'x');
    bool written = true;
    if (c.breakIt) {
      c.breakIt(path);
      const WriteResult result = RegistryStore(path).WriteString(kKey, "Big", big);
      written = static_cast<bool>(result);
      EXPECT_EQ(result.Reason(), "Is a directory");
    } else {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(RegistryStore(path).WriteString(kKey, "Big", big) ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      written = WEXITSTATUS(status) == 0;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), kOldStore);
    // No temporary file is left behind.
    for (const auto& name : FolderListing(dir.Path()))
      EXPECT_EQ(name.rfind(".registry.reg.", 0), std::string::npos) << name;
  }
}

// A writer killed between creating its temporary file and renaming it; here the file-size
// limit's signal kills it in the middle of its write, as a crash or a kill -9 would.
void WriteKilledHalfWay(const fs::path& path) {
  test::RunKilledMidWrite([&] { RegistryStore(path).WriteString(kKey, "Big", std::string(100000, 'x')); });
}

TEST(RegistryStoreTest, TheNextWriteRemovesWhatKilledWritesLeftAndNothingElse) {
  TempDir dir;
  const fs::path path = WriteFile(dir / "registry.reg", std::string(kOldStore));
  WriteKilledHalfWay(path);
  const std::vector<std::string> first = FolderListing(dir.Path());
  ASSERT_EQ(first.size(), 3u);  // the store, its lock and the temporary file
  EXPECT_TRUE(first[0].starts_with(".registry.reg.") && first[0].ends_with(".tmp")) << first[0];
  // The next killed write still removes the first one's file before it dies.
  WriteKilledHalfWay(path);
  const std::vector<std::string> second = FolderListing(dir.Path());
  ASSERT_EQ(second.size(), 3u);
  EXPECT_NE(second[0], first[0]);
  EXPECT_EQ(ReadFile(path), kOldStore);

  // Names like ours that are not ours stay.
  const std::vector<std::string> kept = {".registry.reg.abc", ".registry.reg.lock", ".registry.reg.a-b_cd",
                                         ".other.reg.1.Ab12Cd.tmp", "registry.reg.1.Ab12Cd.tmp"};
  for (const std::string& name : kept) WriteFile(dir / name, "not a leftover");
  ASSERT_TRUE(RegistryStore(path).WriteString(kKey, "SourcePath", "/new"));
  std::vector<std::string> expected = kept;
  expected.push_back("registry.reg");
  expected.push_back("registry.reg.lock");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderListing(dir.Path()), expected);
  EXPECT_EQ(RegistryStore(path).ReadString(kKey, "SourcePath"), "/new");
}

// Values written back as they already are cost no flush to disk: the file is not replaced, but
// what killed writers left is still removed, as a replacing write would.
TEST(RegistryStoreTest, AWriteThatChangesNothingLeavesTheFileWhereItIs) {
  TempDir dir;
  const fs::path path = WriteFile(dir / "registry.reg", std::string(kOldStore));
  WriteKilledHalfWay(path);
  ASSERT_EQ(FolderListing(dir.Path()).size(), 3u);
  const auto inode = [&] {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  const ino_t before = inode();
  test::TReplacementCount replacements(path);

  ASSERT_TRUE(RegistryStore(path).Update([](RegistryDocument& doc) {
    doc.SetString(kKey, "sourcepath", "/old");  // the name compares without case and keeps its spelling
  }));
  EXPECT_EQ(replacements.Count(), 0);
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(ReadFile(path), kOldStore);
  EXPECT_EQ(FolderListing(dir.Path()), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));

  ASSERT_TRUE(RegistryStore(path).WriteString(kKey, "SourcePath", "/new"));
  EXPECT_EQ(replacements.Count(), 1);
  EXPECT_NE(inode(), before);
}

TEST(RegistryStoreTest, StoreInsideANonFolderFailsQuietly) {
  TempDir dir;
  const fs::path file = WriteFile(dir / "notafolder", "plain file");
  RegistryStore store(file / "registry.reg");
  EXPECT_FALSE(store.WriteString(kKey, "SourcePath", "/x"));
  EXPECT_FALSE(store.ReadString(kKey, "SourcePath"));
  EXPECT_EQ(ReadFile(file), "plain file");
}

TEST(RegistryStoreTest, UnreadableStoreReadsEmptyAndIsNotOverwritten) {
  TempDir dir;
  // A folder where the file should be: it cannot be read, and must not be replaced.
  fs::create_directories(dir / "registry.reg" / "inner");
  RegistryStore store(dir / "registry.reg");
  EXPECT_FALSE(store.KeyExists("\\Software"));
  EXPECT_FALSE(store.WriteString(kKey, "SourcePath", "/x"));
  EXPECT_TRUE(fs::is_directory(dir / "registry.reg" / "inner"));
}

TEST(RegistryStoreTest, StoreReachedThroughALinkIsReplacedWhereItLives) {
  TempDir dir;
  const fs::path real = WriteFile(dir / "dotfiles/registry.reg", std::string(kOldStore));
  fs::permissions(real, fs::perms(0640));
  fs::create_directories(dir / "config");
  fs::create_symlink(real, dir / "config/registry.reg");
  RegistryStore store(dir / "config/registry.reg");
  ASSERT_TRUE(store.WriteString(kKey, "DestPath", "/new"));
  EXPECT_TRUE(fs::is_symlink(dir / "config/registry.reg"));
  EXPECT_EQ(RegistryStore(real).ReadString(kKey, "DestPath"), "/new");
  EXPECT_EQ(RegistryStore(real).ReadString(kKey, "SourcePath"), "/old");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
}

TEST(RegistryStoreTest, DefaultPathFollowsTheEnvironment) {
  struct Case {
    const char* registry;
    const char* config;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/tmp/r.reg", "/cfg", "/home/u", "/tmp/r.reg"},
      {"", "/cfg", "/home/u", "/cfg/Quenmoor/registry.reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/Quenmoor/registry.reg"},
      {nullptr, "relative", "/home/u", "/home/u/.config/Quenmoor/registry.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Quenmoor/registry.reg"},
  };
  for (const auto& c : cases) {
    ScopedEnv registry("QUENMOOR_REGISTRY", c.registry);
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(RegistryStore::DefaultPath(), fs::path(c.expected));
  }
}

}  // namespace
}  // namespace pellmark::settings
