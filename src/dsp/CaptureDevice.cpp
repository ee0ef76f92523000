/*
 * Wraps one ALSA handle so that an event loop can pull recorded frames without waiting. Open
 * stores the handle only once it is fully configured, so a non-null pcm_ means a usable stream,
 * and Start must follow before frames arrive. Available, Read and Discard send negative ALSA
 * results to Recover, which turns an overrun or a suspend it can mend into a count of 0 and hands
 * other errors back.
 */
#include "dsp/CaptureDevice.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace pellmark::dsp {

namespace {

constexpr unsigned kRingBlocks = 4;
constexpr uint64_t kMinRingMicroseconds = 200000;

}  // namespace

std::string CaptureDeviceName() {
  const char* name = std::getenv("PELLMARK_CAPTURE_DEVICE");
  return name && *name ? std::string(name) : std::string("default");
}

TCaptureDevice::~TCaptureDevice() { Close(); }

int TCaptureDevice::Open(const std::string& name, unsigned channels, unsigned rate, uint32_t block_frames) {
  Close();
  snd_pcm_t* pcm = nullptr;
  int error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (error < 0) return error;
  // The product is formed in 64 bits, and a rate of 0 divides by 1. With blocks of 1024 frames,
  // 8000 Hz gives 512000 us, while 48000 Hz gives 85333 us and is raised to 200000.
  const uint64_t ring_microseconds = std::max<uint64_t>(
      kMinRingMicroseconds, uint64_t{kRingBlocks} * block_frames * 1000000u / std::max(rate, 1u));
  const auto latency =
      static_cast<unsigned>(std::min<uint64_t>(ring_microseconds, std::numeric_limits<unsigned>::max()));
  // Refuses a rate it cannot give exactly rather than handing us blocks at another rate.
  error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1,
                             latency);
  // pcm_ is not set yet, so Close could not reach this handle; it has to be closed here.
  if (error < 0) {
    snd_pcm_close(pcm);
    return error;
  }
  pcm_ = pcm;
  return 0;
}

void TCaptureDevice::Close() {
  if (!pcm_) return;
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
}

int TCaptureDevice::Start() {
  if (!pcm_) return -EBADF;
  return snd_pcm_start(pcm_);
}

// Callers have checked pcm_ already. A result of 0 means the stream lives on, and they pass it up
// as no frames.
int TCaptureDevice::Recover(int error) {
  if (error == -EPIPE) {
    error = snd_pcm_prepare(pcm_);
  } else if (error == -ESTRPIPE) {
    // Still suspended: try again on the next event rather than sleep on the owner's thread.
    error = snd_pcm_resume(pcm_);
    if (error == -EAGAIN) return 0;
    // A device that cannot resume is prepared afresh, as after an overrun.
    if (error < 0) error = snd_pcm_prepare(pcm_);
  } else {
    return error;
  }
  if (error < 0) return error;
  // A capture stream that has been prepared again waits for an explicit start.
  if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) error = snd_pcm_start(pcm_);
  return error < 0 ? error : 0;
}

int64_t TCaptureDevice::Available() {
  if (!pcm_) return -EBADF;
  const snd_pcm_sframes_t n = snd_pcm_avail_update(pcm_);
  return n < 0 ? Recover(static_cast<int>(n)) : n;
}

int64_t TCaptureDevice::Read(void* target, uint32_t frames) {
  if (!pcm_) return -EBADF;
  const snd_pcm_sframes_t n = snd_pcm_readi(pcm_, target, frames);
  if (n == -EAGAIN) return 0;
  return n < 0 ? Recover(static_cast<int>(n)) : n;
}

int64_t TCaptureDevice::Discard(uint32_t frames) {
  if (!pcm_) return -EBADF;
  const snd_pcm_sframes_t n = snd_pcm_forward(pcm_, frames);
  return n < 0 ? Recover(static_cast<int>(n)) : n;
}

std::vector<pollfd> TCaptureDevice::PollDescriptors() const {
  if (!pcm_) return {};
  const int count = snd_pcm_poll_descriptors_count(pcm_);
  if (count <= 0) return {};
  std::vector<pollfd> fds(static_cast<size_t>(count));
  const int filled = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
  fds.resize(static_cast<size_t>(std::max(filled, 0)));
  return fds;
}

std::string TCaptureDevice::ErrorText(int code) { return snd_strerror(code); }

}  // namespace pellmark::dsp
