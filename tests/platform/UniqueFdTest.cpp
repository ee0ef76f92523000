// The descriptor owner: whatever it held is closed exactly once, whichever way it lets go, and
// a close that fails says so.
//
// A descriptor is seen to be closed through a pipe: its reader gets end of file only once
// every descriptor of the write end is closed, and a non-blocking reader tells "still open"
// (EAGAIN) from "closed" (0) without waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/UniqueFd.hpp"

namespace pellmark::platform {
namespace {

// A pipe whose write end the test hands to an owner.
class TPipe {
 public:
  TPipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~TPipe() { ::close(read_); }
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;

  int TakeWriteEnd() { return std::exchange(write_, -1); }
  // True when every write end is closed.
  bool WriteEndClosed() const {
    char byte;
    const ssize_t got = ::read(read_, &byte, 1);
    EXPECT_TRUE(got == 0 || (got < 0 && errno == EAGAIN)) << got << " " << errno;
    return got == 0;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

TEST(UniqueFd, EveryWayOfLettingGoClosesWhatWasHeld) {
  TPipe destroyed, assigned_over, moved, closed;
  {
    const TUniqueFd owner(destroyed.TakeWriteEnd());
    EXPECT_FALSE(destroyed.WriteEndClosed());
  }
  EXPECT_TRUE(destroyed.WriteEndClosed());

  // Move-assignment closes what the target held and takes the other's.
  TUniqueFd target(assigned_over.TakeWriteEnd());
  TUniqueFd source(moved.TakeWriteEnd());
  target = std::move(source);
  EXPECT_TRUE(assigned_over.WriteEndClosed());
  EXPECT_FALSE(moved.WriteEndClosed());
  EXPECT_FALSE(source.Valid());
  // Assigning an owner to itself keeps the descriptor open.
  TUniqueFd& same = target;
  target = std::move(same);
  EXPECT_FALSE(moved.WriteEndClosed());
  // A moved-from owner closes nothing when it goes; the one it moved to does.
  {
    const TUniqueFd last(std::move(target));
    EXPECT_FALSE(target.Valid());
  }
  EXPECT_TRUE(moved.WriteEndClosed());

  TUniqueFd explicit_close(closed.TakeWriteEnd());
  EXPECT_TRUE(explicit_close.Close());
  EXPECT_FALSE(explicit_close.Valid());
  EXPECT_TRUE(closed.WriteEndClosed());
  EXPECT_TRUE(explicit_close.Close());  // closing nothing succeeds
}

// close(2) failing is the last word of a write on some file systems; here it fails the one way
// a test can make it: the descriptor is no longer open (EBADF).
TEST(UniqueFd, AFailedCloseIsReportedAsAFailure) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  TUniqueFd owner(fd);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_FALSE(owner.Close());
  EXPECT_FALSE(owner.Valid());
}

}  // namespace
}  // namespace pellmark::platform
