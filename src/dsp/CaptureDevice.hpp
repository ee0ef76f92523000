#pragma once
// The sound card's capture side, on ALSA. The PCM is opened non-blocking, interleaved 16-bit
// little-endian at an exact channel count and rate (ALSA may convert for a device that does
// not have them natively, but the rate we get is the rate we asked for), with a ring of at
// least four blocks or 0.2 s, so the owner's event loop can fall behind by a few blocks
// without losing data. Nothing here blocks and nothing runs on another thread: the owner
// watches PollDescriptors and reads what is ready.
//
// Results are ALSA's: 0 or a count for success, a negative errno for failure. An overrun
// (nobody read for longer than the ring holds) and a suspend are recovered from where they
// happen: the frames are lost and recording goes on, as a card with no buffer queued would.
#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

struct _snd_pcm;

namespace pellmark::dsp {

// ALSA's "default" PCM, or the one the environment variable PELLMARK_CAPTURE_DEVICE names when
// it is set and not empty. Read on every call, so a test can point it elsewhere.
std::string CaptureDeviceName();

class TCaptureDevice {
 public:
  TCaptureDevice() = default;
  ~TCaptureDevice();
  TCaptureDevice(const TCaptureDevice&) = delete;
  TCaptureDevice& operator=(const TCaptureDevice&) = delete;

  // Opens the named PCM for capture, prepared but not started. On failure nothing stays open.
  int Open(const std::string& name, unsigned channels, unsigned rate, uint32_t block_frames);
  bool IsOpen() const { return pcm_ != nullptr; }
  // Stops at once, dropping whatever the ring holds, and closes. Nothing when none is open.
  void Close();
  int Start();

  // Frames that can be read now without waiting.
  int64_t Available();
  // Reads up to `frames` frames into target; 0 when none are ready.
  int64_t Read(void* target, uint32_t frames);
  // Throws away up to `frames` ready frames, for when nobody has a buffer to take them.
  int64_t Discard(uint32_t frames);

  // Empty when no device is open. The set changes only when the device is opened or closed.
  std::vector<pollfd> PollDescriptors() const;

  // ALSA's text for a code (negative or positive errno, or one of ALSA's own).
  static std::string ErrorText(int code);

 private:
  // Brings the stream back after an overrun or a suspend; the error itself when it cannot.
  int Recover(int error);

  _snd_pcm* pcm_ = nullptr;
};

}  // namespace pellmark::dsp
