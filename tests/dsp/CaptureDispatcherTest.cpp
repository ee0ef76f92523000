/*
 * These tests drive the dispatcher's loop by hand. Posted callbacks queue up and make a descriptor
 * readable; handling events runs the queue first and then the device read, if the device has
 * descriptors. Callbacks append to a log, so one comparison shows both what ran and in which
 * order. Zero timeouts keep the tests from blocking.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/CaptureDispatcher.hpp"

namespace pellmark::dsp {
namespace {

using Log = std::vector<std::string>;

// True when the descriptors would wake a poll loop now.
bool Readable(TCaptureDispatcher& d) {
  std::vector<pollfd> fds = d.PollDescriptors();
  return poll(fds.data(), fds.size(), 0) > 0;
}

TEST(CaptureDispatcherTest, PostedNotificationsWaitForTheLoopAndRunInOrder) {
  Log log;
  // No device descriptors are set in this test, so any "read" in the log would be an error.
  TCaptureDispatcher d([&] { log.push_back("read"); });
  EXPECT_FALSE(Readable(d));
  d.Post([&] { log.push_back("a"); });
  d.Post([&] {
    log.push_back("b");
    d.Post([&] { log.push_back("c"); });
  });
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Readable(d));

  // What b posted waits for the next round, and keeps the loop awake for it.
  d.HandleEvents();
  // A round runs only what was queued when it began: c, posted while b ran, is not in the log yet.
  EXPECT_EQ(log, (Log{"a", "b"}));
  EXPECT_TRUE(Readable(d));
  EXPECT_TRUE(d.WaitAndHandleEvents(0));
  EXPECT_EQ(log, (Log{"a", "b", "c"}));
  EXPECT_FALSE(Readable(d));
  // With an empty queue the wait times out at once and reports that nothing was handled.
  EXPECT_FALSE(d.WaitAndHandleEvents(0));

  // Discarded ones never run, and leave nothing to wake for.
  d.Post([&] { log.push_back("stale"); });
  d.DiscardPosted();
  EXPECT_EQ(d.PostedCount(), 0u);
  EXPECT_FALSE(Readable(d));
  d.HandleEvents();
  EXPECT_EQ(log, (Log{"a", "b", "c"}));
}

TEST(CaptureDispatcherTest, TheDeviceIsReadAfterThePostedNotificationsWhileItHasDescriptors) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  Log log;
  TCaptureDispatcher d([&] { log.push_back("read"); });
  int changes = 0;
  d.SetOnDescriptorsChanged([&] { ++changes; });

  // The pipe's read end stands for the device. Nothing is written to it, so the read that follows
  // does not depend on the descriptor being ready.
  d.SetDeviceDescriptors({{pipe_fds[0], POLLIN, 0}});
  EXPECT_EQ(changes, 1);
  const std::vector<pollfd> fds = d.PollDescriptors();
  ASSERT_EQ(fds.size(), 2u);
  // The dispatcher's own wake descriptor comes first and the device's follow it.
  EXPECT_EQ(fds[1].fd, pipe_fds[0]);
  d.Post([&] { log.push_back("open"); });
  d.HandleEvents();
  EXPECT_EQ(log, (Log{"open", "read"}));

  // An empty list takes the device away: the change is announced again, the wake descriptor alone
  // remains, and the next round no longer calls read.
  d.SetDeviceDescriptors({});
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(d.PollDescriptors().size(), 1u);
  d.HandleEvents();
  EXPECT_EQ(log, (Log{"open", "read"}));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(CaptureDispatcherTest, ExceptionsAreReportedAndGoNoFurther) {
  Log reports;
  bool read_throws = false;
  TCaptureDispatcher d([&] {
    if (read_throws) throw std::runtime_error("read failed");
  });
  d.SetErrorReport([&](const std::string& message) { reports.push_back(message); });
  d.Post([] { throw std::runtime_error("open failed"); });
  d.Post([&] { reports.push_back("after"); });
  EXPECT_NO_THROW(d.HandleEvents());
  // Send runs its callback before returning. The thrown 42 is no std::exception and carries no
  // text, so a fixed message is reported.
  EXPECT_NO_THROW(d.Send([] { throw 42; }));
  // The descriptor only has to make the device list non-empty, which is what lets the read
  // callback run and throw.
  d.SetDeviceDescriptors({{0, POLLIN, 0}});
  read_throws = true;
  EXPECT_NO_THROW(d.HandleEvents());
  // "after" directly follows "open failed": a throwing callback does not stop the ones queued
  // behind it.
  EXPECT_EQ(reports, (Log{"open failed", "after", "unknown exception", "read failed"}));

  // Headless, the report is a line on stderr.
  TCaptureDispatcher plain(nullptr);
  testing::internal::CaptureStderr();
  plain.Send([] { throw std::logic_error("close failed"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "close failed\n");
}

}  // namespace
}  // namespace pellmark::dsp
