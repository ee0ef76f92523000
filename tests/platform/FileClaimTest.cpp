// Claims on work two processes may reach at once: one holder at a time, nothing left held by
// a holder that died, and no file left by one that let go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/FileClaim.hpp"
#include "support/KilledWriter.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(FileClaimTest, OneHolderAtATimeEvenInOneProcessAndLettingGoRemovesTheFile) {
  const test::TempDir dir;
  const std::string path = (dir / ".06151235.decoding").string();
  TFileClaim first = TFileClaim::TryTake(path);
  ASSERT_TRUE(first.Held());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(TFileClaim::TryTake(path).Held());
  // The refused claim left the holder's file and its lock alone.
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(TFileClaim::TryTake(path).Held());

  TFileClaim moved = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_FALSE(TFileClaim::TryTake(path).Held());
  moved.Release();
  EXPECT_FALSE(fs::exists(path));
  const TFileClaim again = TFileClaim::TryTake(path);
  EXPECT_TRUE(again.Held());
}

TEST(FileClaimTest, AHolderKilledLeavesItsFileButNotItsClaim) {
  const test::TempDir dir;
  const std::string path = (dir / ".06151235.decoding").string();
  test::TStoppedWriter holder([&] {
    // Kept for the child's whole life: it stops holding the claim.
    static TFileClaim claim = TFileClaim::TryTake(path);
    if (!claim.Held()) ::_exit(1);
  });
  EXPECT_FALSE(TFileClaim::TryTake(path).Held());
  holder.Kill();
  EXPECT_TRUE(fs::exists(path));  // a kill lets no one remove it
  TFileClaim next = TFileClaim::TryTake(path);
  EXPECT_TRUE(next.Held());
  next.Release();
  EXPECT_FALSE(fs::exists(path));
}

TEST(FileClaimTest, AFolderThatCannotTakeTheFileSaysWhich) {
  const test::TempDir dir;
  const std::string path = (dir / "missing" / ".x.decoding").string();
  try {
    TFileClaim::TryTake(path);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("'" + path + "'"));
    EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
  }
}

}  // namespace
}  // namespace pellmark::platform
