#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileOps.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileOpsTest, ARenameNeverReplacesAnExistingFile) {
  pellmark::test::TempDir dir;
  const std::string from = (dir / "06151230ovl.bmp").string();
  const std::string taken = (dir / "earlier ovl.bmp").string();
  const std::string free = (dir / "new ovl.bmp").string();
  pellmark::test::WriteFile(from, "new overlay");
  pellmark::test::WriteFile(taken, "the user's overlay");

  EXPECT_FALSE(RenameFile(from, taken));
  EXPECT_EQ(pellmark::test::ReadFile(from), "new overlay");
  EXPECT_EQ(pellmark::test::ReadFile(taken), "the user's overlay");

  EXPECT_TRUE(RenameFile(from, free));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(pellmark::test::ReadFile(free), "new overlay");

  EXPECT_FALSE(RenameFile(from, (dir / "other").string()));  // nothing left to rename
  EXPECT_FALSE(RenameFile(free, (dir / "no folder/x").string()));
  EXPECT_TRUE(fs::exists(free));
}

TEST(FileOpsTest, DeletingAndTestingReportWithoutRaising) {
  pellmark::test::TempDir dir;
  const std::string file = (dir / "pass.dat").string();
  pellmark::test::WriteFile(file, "x");
  fs::create_symlink(file, dir / "link");
  fs::create_directory(dir / "folder.png");

  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists((dir / "link").string()));
  EXPECT_FALSE(FileExists((dir / "folder.png").string()));  // a folder is no image
  EXPECT_FALSE(FileExists((dir / "missing").string()));
  EXPECT_FALSE(FileExists(""));

  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists((dir / "link").string()));  // dangling now
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_FALSE(DeleteFile((dir / "folder.png").string()));
  EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
}

}  // namespace
}  // namespace pellmark::platform
