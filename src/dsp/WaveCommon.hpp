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
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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
  uint32_t Flags = 0;
  uint32_t Loops = 0;
};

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
bool GetWaveFileInfo(const std::string& fileName, int32_t& sampleRate, int32_t& sampleCount);

class TWaveIn {
 public:
  using THaveDataEvent = std::function<void(TWaveHeader& header)>;

  explicit TWaveIn(TMessageHandler messageHandler = StderrMessageHandler);
  virtual ~TWaveIn();
  TWaveIn(const TWaveIn&) = delete;
  TWaveIn& operator=(const TWaveIn&) = delete;

  // Reads the data chunk from frame startSample on (negative counts as 0) and hands it to
  // DoData in reads of BufferSamples frames: DoFormat once the rate is known, DoFileStart,
  // the reads, DoFileEnd. With maxSamples > 0 reading stops once more than maxSamples frames
  // have been handed over, so floor(maxSamples / BufferSamples) + 1 reads at most; the last
  // read of a data chunk may be short. Throws EWaveInError "Error opening file <name>" when
  // the file cannot be opened. An exception from DoData leaves PlayFile at once, without
  // DoFileEnd.
  void PlayFile(const std::string& fileName, int32_t maxSamples, int32_t startSample);

  int32_t BufferSamples() const { return BufferSamples_; }
  // Frames per block, 1 to kMaxBufferSamples; throws std::invalid_argument outside that.
  virtual void SetBufferSamples(int32_t count);
  static constexpr int32_t kMaxBufferSamples = 1 << 26;

  int32_t BufferNumber() const { return BufferNumber_; }
  // 44100 until a file has been played, then the file's rate.
  int32_t SampleRate() const { return SampleRate_; }
  TWaveInState State() const { return State_; }
  // The format blocks are delivered in: 16-bit stereo, 4 bytes a frame.
  const TWaveFormat& CaptureFormat() const { return CaptureFormat_; }

  const THaveDataEvent& OnData() const { return OnData_; }
  void SetOnData(THaveDataEvent handler) { OnData_ = std::move(handler); }

  const TMessageHandler& MessageHandler() const { return MessageHandler_; }
  void SetMessageHandler(TMessageHandler handler) { MessageHandler_ = std::move(handler); }

 protected:
  // Called once SampleRate holds the file's rate.
  virtual void DoFormat();
  // Handles the block CurrentHeader_ describes. The base raises OnData for a block whose
  // buffer holds BufferSamples frames (every read of a file, short or not) while running.
  virtual void DoData();
  virtual void DoFileStart();
  virtual void DoFileEnd();

  TWaveHeader* CurrentHeader_ = nullptr;
  // DoData overrides count the blocks they have handled here.
  int32_t BufferNumber_ = 0;

 private:
  TMessageHandler MessageHandler_;
  THaveDataEvent OnData_;
  TWaveInState State_ = TWaveInState::wsClosed;
  int32_t BufferSamples_ = 4410;
  int32_t SampleRate_ = 44100;
  TWaveFormat CaptureFormat_;
};

}  // namespace pellmark::dsp
