/*
 * Checks the low-level file helpers: ReadWholeFile's result for readable, missing and unreadable
 * paths, WriteAll's report of success or failure, and the ownership rules of TUniqueFd. Device
 * files stand in for a full disk and for one that accepts everything.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/UniqueFd.hpp"
#include "platform/WholeFile.hpp"
#include "support/TempDir.hpp"

namespace pellmark::platform {
namespace {

namespace fs = std::filesystem;

TEST(WholeFileTest, ReadsAWholeFileAndTellsMissingFromUnreadable) {
  pellmark::test::TempDir dir;
  std::string big(200000, '\0');  // more than one read, with zero bytes inside
  // The pattern repeats after 251 bytes, which does not divide a power of two, so a block lost or
  // read twice would shift the bytes and show up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  const fs::path file = pellmark::test::WriteFile(dir / "list.txt", big);
  ::chmod(file.c_str(), 0640);

  const TWholeFile read = ReadWholeFile(file.string());
  EXPECT_EQ(read.Status, TReadStatus::rsOk);
  EXPECT_EQ(read.Bytes, big);
  EXPECT_EQ(read.Mode, 0640u);

  const TWholeFile missing = ReadWholeFile((dir / "none").string());
  EXPECT_EQ(missing.Status, TReadStatus::rsMissing);
  EXPECT_EQ(missing.Error, ENOENT);
  // Linux lets a folder be opened for reading and refuses the read itself with EISDIR, so this
  // reaches the failure after the open.
  const TWholeFile folder = ReadWholeFile(dir.Path().string());
  EXPECT_EQ(folder.Status, TReadStatus::rsFailed);
  EXPECT_EQ(folder.Error, EISDIR);
  EXPECT_TRUE(folder.Bytes.empty());
  // Going through a plain file gives ENOTDIR rather than ENOENT, and that counts as failed, not as
  // missing.
  EXPECT_EQ(ReadWholeFile((file / "below a file").string()).Status, TReadStatus::rsFailed);
}

TEST(WholeFileTest, WriteAllReportsAFailedWriteAndTheDescriptorClosesOnce) {
  TUniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.Valid());
  errno = 0;
  EXPECT_FALSE(WriteAll(full.Get(), "lost"));
  EXPECT_EQ(errno, ENOSPC);

  TUniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(null.Valid());
  EXPECT_TRUE(WriteAll(null.Get(), std::string(100000, 'x')));
  // Remembered here because the move below empties the source.
  const int number = null.Get();
  TUniqueFd moved(std::move(null));
  EXPECT_FALSE(null.Valid());
  EXPECT_EQ(moved.Get(), number);
  EXPECT_TRUE(moved.Close());
  EXPECT_FALSE(moved.Valid());
  EXPECT_TRUE(moved.Close());  // closing nothing
}

}  // namespace
}  // namespace pellmark::platform
