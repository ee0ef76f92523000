#pragma once
// Wave input: reads a RIFF WAVE recording and hands it, block by block, to DoData as 16-bit
// stereo PCM frames (4 bytes, left first), whatever the file's own layout.
//
// The file is outside input and is trusted for nothing. Chunks are found by id and skipped by
// their size rounded up to even; every position is 64-bit. A file is refused (GetWaveFileInfo
// false, PlayFile a quiet return) when it has no RIFF "WAVE" chunk, no "fmt " chunk, a fmt
// chunk shorter than 16 bytes, a block alignment of 0 or one that is not channels x bits / 8,
// a channel count other than 1 or 2, or a sample rate of 0 or above 2^31 - 1. Only the first
// 16 bytes of a fmt chunk are ever read, so no allocation is sized by the file. A format tag
// other than 1 (PCM) or a sample size other than 8 or 16 bits goes to the message handler as
// "File is not a PCM file" with the file name as caption; a data chunk that claims more bytes
// than the file holds plays what is there.
//
// 8-bit data is widened to 16 bits ((b - 128) * 256) and mono data spread to two equal
// channels, both in place in the one read buffer, so nothing is allocated per block.
//
// Once Enabled is set it records from the sound card instead, in the capture format. The
// device's notifications (opened, a block filled, closed) reach DoOpen, DoData and DoClose on
// the thread that owns the component, through Dispatcher(), which that thread's event loop
// drives; an exception in one of them is reported there and goes no further. Two capture
// buffers of BufferSamples frames take turns, each queued again as soon as DoData has handled
// it; while neither is queued the card's frames are lost. The states run wsClosed -> (Restart
// with Enabled) wsOpen -> (Start, or AutoStart once open) wsRunning -> (Restart) wsClosing ->
// wsClosed; a file play runs in wsRunning and ends in wsClosed.
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/CaptureDevice.hpp"
#include "dsp/CaptureDispatcher.hpp"

namespace pellmark::dsp {

class EWaveInError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TWaveInState : uint8_t {
  wsClosed,   // no device open and no playback running
  wsOpen,     // device open, not recording
  wsRunning,  // recording, or file playback in progress
  wsClosing,  // device being stopped and closed
};

// The block descriptor DoData and OnData see.
struct TWaveHeader {
  uint8_t* Data = nullptr;
  uint32_t BufferLength = 0;   // bytes the buffer can hold
  uint32_t BytesRecorded = 0;  // bytes of it that are valid
  uintptr_t User = 0;          // kFilePlaybackUser for a block read from a file
  uint32_t Flags = 0;          // kHeader... bits, for the capture headers
  uint32_t Loops = 0;
};

inline constexpr uint32_t kHeaderDone = 0x01;      // filled and handed back
inline constexpr uint32_t kHeaderPrepared = 0x02;  // belongs to the open device
inline constexpr uint32_t kHeaderInQueue = 0x10;   // waiting on the device to be filled

// User value of the playback header: tells an OnData handler the block came from a file.
inline constexpr uintptr_t kFilePlaybackUser = 12345678;

// The fields of a PCM format record that matter to us.
struct TWaveFormat {
  uint16_t FormatTag = 1;
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint32_t AvgBytesPerSec = 176400;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
};

// Shows a message to the user: the GUI opens a modal box, a headless run must not wait.
using TMessageHandler = std::function<void(const std::string& text, const std::string& caption)>;

// Writes "text: caption" on stderr and returns at once.
void StderrMessageHandler(const std::string& text, const std::string& caption);

// The sample rate and the frame count (data bytes / block alignment) of a WAV file, without
// playing it. False, with both outputs untouched, when the file cannot be opened or is
// refused as described above, or when no "data" chunk follows the fmt chunk. The format tag
// and the sample size are not checked here. A count beyond 2^31 - 1 frames reads as
// 2^31 - 1: no 32-bit frame position can reach further.
bool GetWaveFileInfo(const std::string& file_name, int32_t& sample_rate, int32_t& sample_count);

class TWaveIn {
 public:
  using THaveDataEvent = std::function<void(TWaveHeader& header)>;
  using TNotifyEvent = std::function<void(TWaveIn* sender)>;

  explicit TWaveIn(TMessageHandler message_handler = StderrMessageHandler);
  // Events are unassigned first, so none is raised while the component goes; then an open
  // device is closed (this class's DoClose runs, not an override's).
  virtual ~TWaveIn();
  TWaveIn(const TWaveIn&) = delete;
  TWaveIn& operator=(const TWaveIn&) = delete;

  // Reads the data chunk from frame start_sample on (negative counts as 0) and hands it to
  // DoData in reads of BufferSamples frames: DoFormat once the rate is known, DoFileStart,
  // the reads, DoFileEnd. With max_samples > 0 reading stops once more than max_samples frames
  // have been handed over, so floor(max_samples / BufferSamples) + 1 reads at most; the last
  // read of a data chunk may be short. Throws EWaveInError "Error opening file <name>" when
  // the file cannot be opened. An exception from DoData leaves PlayFile at once, without
  // DoFileEnd. Capture is disabled (an open device closed) before the first read.
  void PlayFile(const std::string& file_name, int32_t max_samples, int32_t start_sample);

  int32_t BufferSamples() const { return buffer_samples_; }
  // Frames per block, 1 to kMaxBufferSamples; throws std::invalid_argument outside that. The
  // current value changes nothing. Any other closes an open device, replaces both capture
  // buffers and, when capture is enabled, opens the device again.
  virtual void SetBufferSamples(int32_t count);
  static constexpr int32_t kMaxBufferSamples = 1 << 26;

  int32_t BufferNumber() const { return buffer_number_; }
  // 44100 until a file has been played, then the file's rate; the capture format's rate
  // again once the device has been opened.
  int32_t SampleRate() const { return sample_rate_; }
  TWaveInState State() const { return state_; }
  // The format blocks are delivered in: 16-bit stereo, 4 bytes a frame, 44100 a second.
  const TWaveFormat& CaptureFormat() const { return capture_format_; }

  // Capture from the sound card: CaptureDeviceName() names the ALSA device. Writing a value
  // that differs from the current one restarts.
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool value);
  bool AutoStart() const { return auto_start_; }
  // Leaves capture disabled, closing an open device, whichever value is written.
  void SetAutoStart(bool value);
  // Closes an open device (DoClose has run when this returns), then opens it again when
  // Enabled; DoOpen follows from the owner's event loop. An open failure sets Status and
  // throws EWaveInError "Error <Status> opening wave input - <ALSA's text>"; the state then
  // stays wsOpen with no device, until a Restart or SetEnabled(false).
  void Restart();
  // Starts recording when the device is open and not yet recording.
  void Start();
  // 0 after a successful open, else the errno of the last failed one.
  uint32_t Status() const { return status_; }

  // Writing any of the events restarts: an open device is closed and, if Enabled, opened again.
  const TNotifyEvent& OnOpen() const { return on_open_; }
  void SetOnOpen(TNotifyEvent handler);
  const THaveDataEvent& OnData() const { return on_data_; }
  void SetOnData(THaveDataEvent handler);
  const TNotifyEvent& OnClose() const { return on_close_; }
  void SetOnClose(TNotifyEvent handler);

  // What the owner's event loop watches and calls to have the device's notifications handled.
  TCaptureDispatcher& Dispatcher() { return dispatcher_; }

  const TMessageHandler& MessageHandler() const { return message_handler_; }
  void SetMessageHandler(TMessageHandler handler) { message_handler_ = std::move(handler); }

 protected:
  // Called once SampleRate holds the file's rate.
  virtual void DoFormat();
  // The device has opened: only in wsOpen, the two capture headers are filled (buffer length
  // BufferSamples frames), prepared and queued, BufferNumber is set to 0, OnOpen is raised and,
  // with AutoStart, recording starts.
  virtual void DoOpen();
  // The device has closed: the headers are unprepared, the state becomes wsClosed and OnClose
  // is raised.
  virtual void DoClose();
  // Handles the block current_header_ describes, only while running: raises OnData for a block
  // whose buffer holds BufferSamples frames (every read of a file, short or not, and every
  // captured block of the current size), counts it and queues a capture header again.
  virtual void DoData();
  virtual void DoFileStart();
  virtual void DoFileEnd();

  bool DeviceOpen() const { return device_.IsOpen(); }
  // Queues one of the two prepared capture headers on the open device, empty; any other
  // header, or one already queued, is left alone.
  void AddBuffer(TWaveHeader& header);

  TWaveHeader* current_header_ = nullptr;
  // DoData overrides count the blocks they have handled here.
  int32_t buffer_number_ = 0;

 private:
  void OpenDevice();
  // Stops and closes the device and handles the close at once.
  void CloseDevice();
  // Fills the queued headers from what the device has ready, one DoData per full header.
  void ReadDevice();
  void HandleDeviceFailure(int64_t error);
  TWaveHeader* PopQueued();
  void ClearQueue();
  void AllocateBuffers();

  TCaptureDispatcher dispatcher_;
  bool enabled_ = false;
  std::array<TWaveHeader, 2> headers_{};
  std::array<std::vector<uint8_t>, 2> buffers_;
  bool auto_start_ = false;
  TCaptureDevice device_;
  uint32_t status_ = 0;
  TWaveInState state_ = TWaveInState::wsClosed;
  int32_t buffer_samples_ = 4410;
  int32_t sample_rate_ = 44100;
  TWaveFormat capture_format_;
  TNotifyEvent on_open_;
  THaveDataEvent on_data_;
  TNotifyEvent on_close_;
  TMessageHandler message_handler_;
  // The headers queued on the device, oldest (the one being filled) first.
  std::array<TWaveHeader*, 2> queue_{};
  size_t queue_count_ = 0;
  // Counts device openings, so a reader can tell that a handler closed the device under it.
  uint64_t device_generation_ = 0;
};

}  // namespace pellmark::dsp
