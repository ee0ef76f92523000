#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/RuntimeFolder.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;

// What the /tmp fallback must be before the lock file goes into it: anyone can make names
// under /tmp, so a folder others can read, write or pass through, or one that is not really a
// folder of ours, would let them see or take the lock.
TEST(RuntimeFolderTest, OnlyARealFolderOfThisUserClosedToOthersIsPrivate) {
  test::TempDir dir;
  const fs::path folder = dir / "Quenmoor-x";
  const struct {
    const char* what;
    mode_t mode;
    bool is_private;
  } modes[] = {
      {"0700", 0700, true},
      {"0500", 0500, true},
      {"group may read", 0740, false},
      {"group may enter", 0710, false},
      {"others may write", 0702, false},
      {"others may enter", 0701, false},
  };
  fs::create_directory(folder);
  for (const auto& m : modes) {
    ASSERT_EQ(::chmod(folder.c_str(), m.mode), 0);
    EXPECT_EQ(CheckPrivateFolder(folder).empty(), m.is_private) << m.what;
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
  EXPECT_EQ(CheckPrivateFolder(folder),
            folder.string() + " is not a private folder of this user; remove it or set QUENMOOR_RUNTIME_DIR");

  // A link to a private folder, a plain file, another user's folder, nothing at all.
  const fs::path own = dir / "own";
  fs::create_directory(own);
  ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
  fs::create_directory_symlink(own, dir / "link");
  EXPECT_NE(CheckPrivateFolder(dir / "link"), "");
  EXPECT_EQ(CheckPrivateFolder(own), "");
  test::WriteFile(dir / "file", "");
  ::chmod((dir / "file").c_str(), 0600);
  EXPECT_NE(CheckPrivateFolder(dir / "file"), "");
  if (::getuid() == 0) {  // only root can give a folder away
    ASSERT_EQ(::chown(own.c_str(), 1, 1), 0);
    EXPECT_NE(CheckPrivateFolder(own), "");
  }
  EXPECT_EQ(CheckPrivateFolder(dir / "none").substr(0, 14), "cannot inspect");
}

}  // namespace
}  // namespace pellmark::platform
