#pragma once
// Brings the capture device's notifications to the thread that owns the wave input, through
// that thread's own event loop; nothing here starts a thread or blocks.
//
// The owner watches PollDescriptors for their events (the GUI with socket notifiers, the
// headless program and the tests with poll(2), or WaitAndHandleEvents) and calls HandleEvents
// when one is ready, or whenever it likes: HandleEvents never waits. It runs the notifications
// posted so far, oldest first, and then lets the device read what it has ready. Notifications
// posted while it runs wait for the next call; the dispatcher's own descriptor stays readable
// for them, so a poll loop does not stall.
//
// An exception that a notification, the device reader or a Send throws is caught and passed
// to the error report (stderr unless replaced); it never leaves HandleEvents or Send.
#include <poll.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace pellmark::dsp {

// Tells the user about an error that had nowhere to propagate to.
using TErrorReport = std::function<void(const std::string& message)>;

// Writes the message and a line break on stderr.
void StderrErrorReport(const std::string& message);

class TCaptureDispatcher {
 public:
  using TTask = std::function<void()>;

  // read_device runs at the end of every HandleEvents while device descriptors are set; it must
  // not wait for data.
  explicit TCaptureDispatcher(TTask read_device);
  ~TCaptureDispatcher();
  TCaptureDispatcher(const TCaptureDispatcher&) = delete;
  TCaptureDispatcher& operator=(const TCaptureDispatcher&) = delete;

  // Queues a notification for the owner's loop and wakes it. Throws std::system_error when the
  // wake-up descriptor cannot be made.
  void Post(TTask task);
  // Forgets the notifications not yet handled: the device they came from has gone.
  void DiscardPosted();
  size_t PostedCount() const { return posted_.size(); }

  // Handles a notification at once, as the loop would, exceptions reported.
  void Send(const TTask& task);

  // The dispatcher's own descriptor, then the device's; re-read them after OnDescriptorsChanged.
  // The dispatcher's own is made on first use, so a wave input that only plays files holds no
  // descriptor at all.
  std::vector<pollfd> PollDescriptors();
  // Called by the wave input when it opens or closes the device.
  void SetDeviceDescriptors(std::vector<pollfd> fds);

  void HandleEvents();
  // Waits up to timeout_ms (negative: without limit) for a descriptor to become ready, then
  // handles events. False when the time ran out with nothing ready.
  bool WaitAndHandleEvents(int timeout_ms);

  // Runs, possibly from inside HandleEvents, whenever the descriptor set changes.
  void SetOnDescriptorsChanged(TTask handler) { on_descriptors_changed_ = std::move(handler); }
  const TErrorReport& ErrorReport() const { return error_report_; }
  void SetErrorReport(TErrorReport report) { error_report_ = std::move(report); }

 private:
  void Guarded(const TTask& task);
  int WakeFd();
  void ClearWake();

  int wake_fd_ = -1;
  TTask read_device_;
  std::deque<TTask> posted_;
  std::vector<pollfd> device_fds_;
  TTask on_descriptors_changed_;
  TErrorReport error_report_ = StderrErrorReport;
};

}  // namespace pellmark::dsp
