#include "dsp/WaveCommon.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Format.hpp"

namespace pellmark::dsp {

namespace {

static_assert(std::endian::native == std::endian::little,
              "blocks are handed on in the file's little-endian byte order");

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// A file opened for buffered reading at 64-bit positions; closed when it goes.
class WaveFile {
 public:
  WaveFile() = default;
  ~WaveFile() {
    if (file_) std::fclose(file_);
  }
  WaveFile(const WaveFile&) = delete;
  WaveFile& operator=(const WaveFile&) = delete;

  // False when the path cannot be opened for reading or names a folder.
  bool Open(const std::string& fileName) {
    file_ = std::fopen(fileName.c_str(), "rb");
    if (!file_) return false;
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0 || S_ISDIR(st.st_mode)) {
      std::fclose(file_);
      file_ = nullptr;
      return false;
    }
    return true;
  }
  bool Seek(int64_t offset) { return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0; }
  size_t Read(void* target, size_t bytes) { return std::fread(target, 1, bytes, file_); }
  bool ReadExact(void* target, size_t bytes) { return Read(target, bytes) == bytes; }

  // bytes at pos, from a window read in one large block, leaving the stream's position
  // alone. The chunk searches step through the file by the chunks' own sizes, which in a
  // zero-filled or preallocated file means 8 bytes at a time for its whole length: a seek
  // and a read each would take minutes for a few gigabytes.
  bool ReadAt(int64_t pos, void* target, size_t bytes) {
    if (pos < windowStart_ || pos + static_cast<int64_t>(bytes) > windowStart_ + windowLength_) {
      window_.resize(kWindowBytes);
      windowStart_ = pos;
      windowLength_ = 0;
      const int fd = fileno(file_);
      while (windowLength_ < static_cast<int64_t>(window_.size())) {
        const ssize_t got = ::pread(fd, window_.data() + windowLength_, window_.size() - windowLength_,
                                    static_cast<off_t>(pos + windowLength_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        windowLength_ += got;
      }
      if (static_cast<int64_t>(bytes) > windowLength_) return false;
    }
    std::memcpy(target, window_.data() + (pos - windowStart_), bytes);
    return true;
  }

 private:
  static constexpr size_t kWindowBytes = 1 << 20;
  std::FILE* file_ = nullptr;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;
  int64_t windowLength_ = 0;
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A chunk's payload: where it begins in the file and how many bytes it declares.
struct Chunk {
  int64_t Start = 0;
  uint32_t Size = 0;
  // Where the next chunk begins: odd sizes are followed by a pad byte.
  int64_t Next() const { return Start + Size + (Size & 1u); }
};

// Searches the top level from the start of the file for the first RIFF chunk of form WAVE;
// sets the range its sub-chunks occupy.
bool FindRiffWave(WaveFile& file, int64_t& begin, int64_t& end) {
  int64_t pos = 0;
  for (;;) {
    uint8_t header[12];
    if (!file.ReadAt(pos, header, sizeof header)) return false;
    const Chunk chunk{pos + 8, Le32(header + 4)};
    if (std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0) {
      begin = pos + 12;
      end = chunk.Start + chunk.Size;
      return true;
    }
    pos = chunk.Next();
  }
}

// Searches [from, parentEnd) for the first sub-chunk with the given id.
bool FindSubChunk(WaveFile& file, const char* id, int64_t from, int64_t parentEnd, Chunk& found) {
  for (int64_t pos = from; pos + 8 <= parentEnd;) {
    uint8_t header[8];
    if (!file.ReadAt(pos, header, sizeof header)) return false;
    const Chunk chunk{pos + 8, Le32(header + 4)};
    if (std::memcmp(header, id, 4) == 0) {
      found = chunk;
      // Callers read the chunk's payload from the stream.
      return file.Seek(chunk.Start);
    }
    pos = chunk.Next();
  }
  return false;
}

// The RIFF WAVE chunk's extent and its format record, read from the first "fmt " chunk.
struct WaveLayout {
  int64_t RiffEnd = 0;
  int64_t AfterFmt = 0;
  TWaveFormat Format;
};

// Finds and reads the fmt chunk. Only the 16 bytes of the PCM record are read, whatever size
// the chunk declares. False when a chunk is missing, the record is short, or it describes
// no usable stream at all (block alignment or rate 0, rate beyond 32 bits signed).
bool ReadLayout(WaveFile& file, WaveLayout& layout) {
  int64_t riffBegin = 0;
  if (!FindRiffWave(file, riffBegin, layout.RiffEnd)) return false;
  Chunk fmt;
  if (!FindSubChunk(file, "fmt ", riffBegin, layout.RiffEnd, fmt)) return false;
  uint8_t record[16];
  if (fmt.Size < sizeof record || !file.ReadExact(record, sizeof record)) return false;
  TWaveFormat& f = layout.Format;
  f.FormatTag = Le16(record);
  f.Channels = Le16(record + 2);
  f.SamplesPerSec = Le32(record + 4);
  f.AvgBytesPerSec = Le32(record + 8);
  f.BlockAlign = Le16(record + 12);
  f.BitsPerSample = Le16(record + 14);
  layout.AfterFmt = fmt.Next();
  return f.BlockAlign != 0 && f.SamplesPerSec != 0 && f.SamplesPerSec <= kInt32Max;
}

bool IsPcm(const TWaveFormat& f) {
  return f.FormatTag == 1 && (f.BitsPerSample == 8 || f.BitsPerSample == 16);
}

// One or two channels whose frames are laid out as the record says, so that the block
// alignment can be trusted to step from frame to frame.
bool HasPlainFrames(const TWaveFormat& f) {
  return (f.Channels == 1 || f.Channels == 2) && f.BlockAlign == f.Channels * ((f.BitsPerSample + 7) / 8);
}

// n 8-bit samples at the start of buffer become n 16-bit ones; buffer holds 2n bytes.
// Back to front, so no sample is overwritten before it is read.
void WidenBytes(uint8_t* buffer, size_t n) {
  for (size_t i = n; i-- > 0;) {
    const int16_t s = static_cast<int16_t>((buffer[i] - 128) * 256);
    std::memcpy(buffer + 2 * i, &s, sizeof s);
  }
}

// n 16-bit samples become n frames of two equal channels; buffer holds 4n bytes.
void SpreadMono(uint8_t* buffer, size_t n) {
  for (size_t i = n; i-- > 0;) {
    uint8_t s[2];
    std::memcpy(s, buffer + 2 * i, 2);
    std::memcpy(buffer + 4 * i, s, 2);
    std::memcpy(buffer + 4 * i + 2, s, 2);
  }
}

}  // namespace

void StderrMessageHandler(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", text.c_str(), caption.c_str());
}

bool GetWaveFileInfo(const std::string& fileName, int32_t& sampleRate, int32_t& sampleCount) {
  WaveFile file;
  if (!file.Open(fileName)) return false;
  WaveLayout layout;
  if (!ReadLayout(file, layout) || !HasPlainFrames(layout.Format)) return false;
  Chunk data;
  if (!FindSubChunk(file, "data", layout.AfterFmt, layout.RiffEnd, data)) return false;
  sampleRate = static_cast<int32_t>(layout.Format.SamplesPerSec);
  sampleCount = static_cast<int32_t>(std::min<int64_t>(data.Size / layout.Format.BlockAlign, kInt32Max));
  return true;
}

TWaveIn::TWaveIn(TMessageHandler messageHandler)
    : Dispatcher_([this] { ReadDevice(); }), MessageHandler_(std::move(messageHandler)) {
  // A derived class's SetBufferSamples cannot run from here; it sizes its own buffers.
  AllocateBuffers();
}

TWaveIn::~TWaveIn() {
  Dispatcher_.SetOnDescriptorsChanged(nullptr);
  OnOpen_ = nullptr;
  OnData_ = nullptr;
  OnClose_ = nullptr;
  Enabled_ = false;
  // With capture disabled Restart only closes, and DoClose's exceptions are reported, not thrown.
  Restart();
}

void TWaveIn::AllocateBuffers() {
  for (std::vector<uint8_t>& buffer : Buffers_) {
    std::vector<uint8_t>(static_cast<size_t>(BufferSamples_) * CaptureFormat_.BlockAlign).swap(buffer);
  }
}

void TWaveIn::SetBufferSamples(int32_t count) {
  if (count < 1 || count > kMaxBufferSamples) {
    throw std::invalid_argument("wave input: BufferSamples must be 1 to " +
                                std::to_string(kMaxBufferSamples) + ", not " + std::to_string(count));
  }
  if (count == BufferSamples_) return;
  const bool wasEnabled = Enabled_;
  Enabled_ = false;
  Restart();
  BufferSamples_ = count;
  AllocateBuffers();
  if (wasEnabled) {
    Enabled_ = true;
    Restart();
  }
}

void TWaveIn::SetEnabled(bool value) {
  if (value == Enabled_) return;
  Enabled_ = value;
  Restart();
}

void TWaveIn::SetAutoStart(bool value) {
  AutoStart_ = value;
  Enabled_ = false;
  Restart();
}

void TWaveIn::SetOnOpen(TNotifyEvent handler) {
  OnOpen_ = std::move(handler);
  Restart();
}

void TWaveIn::SetOnData(THaveDataEvent handler) {
  OnData_ = std::move(handler);
  Restart();
}

void TWaveIn::SetOnClose(TNotifyEvent handler) {
  OnClose_ = std::move(handler);
  Restart();
}

void TWaveIn::Restart() {
  if (Device_.IsOpen()) CloseDevice();
  if (Enabled_) {
    OpenDevice();
  } else if (State_ == TWaveInState::wsOpen) {
    // Left over from an open that failed: with capture no longer wanted nothing is opening.
    State_ = TWaveInState::wsClosed;
  }
}

void TWaveIn::OpenDevice() {
  State_ = TWaveInState::wsOpen;
  const int result = Device_.Open(CaptureDeviceName(), CaptureFormat_.Channels, CaptureFormat_.SamplesPerSec,
                                  static_cast<uint32_t>(BufferSamples_));
  Status_ = static_cast<uint32_t>(result < 0 ? -result : result);
  if (result != 0) {
    const std::string text = TCaptureDevice::ErrorText(result).substr(0, 100);
    throw EWaveInError(core::Format("Error %d opening wave input - %s", Status_, text));
  }
  ++DeviceGeneration_;
  SampleRate_ = static_cast<int32_t>(CaptureFormat_.SamplesPerSec);
  Dispatcher_.SetDeviceDescriptors(Device_.PollDescriptors());
  Dispatcher_.Post([this] { DoOpen(); });
}

void TWaveIn::CloseDevice() {
  State_ = TWaveInState::wsClosing;
  Device_.Close();
  ++DeviceGeneration_;
  // Stopping hands every queued buffer back, filled or not; they are not delivered.
  ClearQueue();
  // An open notification not yet handled belongs to the device that has just gone.
  Dispatcher_.DiscardPosted();
  Dispatcher_.SetDeviceDescriptors({});
  Dispatcher_.Send([this] { DoClose(); });
}

void TWaveIn::Start() {
  if (State_ != TWaveInState::wsOpen || !Device_.IsOpen()) return;
  const int result = Device_.Start();
  if (result < 0) {
    throw EWaveInError(core::Format("Error %d starting wave input - %s", -result,
                                    TCaptureDevice::ErrorText(result).substr(0, 100)));
  }
  State_ = TWaveInState::wsRunning;
}

void TWaveIn::AddBuffer(TWaveHeader& header) {
  const bool ours = &header == &Headers_[0] || &header == &Headers_[1];
  if (!ours || !Device_.IsOpen() || !(header.Flags & kHeaderPrepared) || (header.Flags & kHeaderInQueue) ||
      QueueCount_ == Queue_.size()) {
    return;
  }
  header.BytesRecorded = 0;
  header.Flags = (header.Flags & ~kHeaderDone) | kHeaderInQueue;
  Queue_[QueueCount_++] = &header;
}

TWaveHeader* TWaveIn::PopQueued() {
  TWaveHeader* header = Queue_[0];
  for (size_t i = 1; i < QueueCount_; ++i) Queue_[i - 1] = Queue_[i];
  Queue_[--QueueCount_] = nullptr;
  header->Flags = (header->Flags & ~kHeaderInQueue) | kHeaderDone;
  return header;
}

void TWaveIn::ClearQueue() {
  while (QueueCount_ > 0) PopQueued();
}

void TWaveIn::ReadDevice() {
  if (!Device_.IsOpen() || State_ != TWaveInState::wsRunning) return;
  const uint64_t generation = DeviceGeneration_;
  // Only what is ready now: a device that always has data must not keep us here for ever.
  int64_t budget = Device_.Available();
  while (budget > 0) {
    if (QueueCount_ == 0) {
      budget = Device_.Discard(static_cast<uint32_t>(std::min<int64_t>(budget, kInt32Max)));
      break;
    }
    TWaveHeader& header = *Queue_[0];
    const uint32_t room = (header.BufferLength - header.BytesRecorded) / CaptureFormat_.BlockAlign;
    const int64_t got = Device_.Read(header.Data + header.BytesRecorded,
                                     static_cast<uint32_t>(std::min<int64_t>(room, budget)));
    if (got <= 0) {
      budget = got;
      break;
    }
    budget -= got;
    header.BytesRecorded += static_cast<uint32_t>(got) * CaptureFormat_.BlockAlign;
    if (header.BufferLength - header.BytesRecorded < CaptureFormat_.BlockAlign) {
      CurrentHeader_ = PopQueued();
      Dispatcher_.Send([this] { DoData(); });
      // A handler may have stopped, closed or reopened the device.
      if (generation != DeviceGeneration_ || State_ != TWaveInState::wsRunning) return;
    }
  }
  if (budget < 0) HandleDeviceFailure(budget);
}

void TWaveIn::HandleDeviceFailure(int64_t error) {
  const auto code = static_cast<int>(error);
  const TErrorReport& report = Dispatcher_.ErrorReport();
  if (report) {
    report(core::Format("Error %d reading wave input - %s", -code,
                        TCaptureDevice::ErrorText(code).substr(0, 100)));
  }
  // A device that has gone away (unplugged, say) would otherwise wake the loop for ever.
  CloseDevice();
}

void TWaveIn::DoFormat() {}
void TWaveIn::DoFileStart() {}
void TWaveIn::DoFileEnd() {}

void TWaveIn::DoOpen() {
  if (State_ != TWaveInState::wsOpen) return;
  TWaveHeader& first = Headers_[0];
  first = TWaveHeader{};
  first.Data = Buffers_[0].data();
  first.BufferLength =
      static_cast<uint32_t>(CaptureFormat_.BlockAlign) * static_cast<uint32_t>(BufferSamples_);
  first.Loops = 1;
  Headers_[1] = first;
  Headers_[1].Data = Buffers_[1].data();
  for (TWaveHeader& header : Headers_) {
    if (Device_.IsOpen()) header.Flags |= kHeaderPrepared;
    AddBuffer(header);
  }
  BufferNumber_ = 0;
  if (OnOpen_) OnOpen_(this);
  if (AutoStart_) Start();
}

void TWaveIn::DoClose() {
  for (TWaveHeader& header : Headers_) header.Flags &= ~(kHeaderPrepared | kHeaderInQueue);
  State_ = TWaveInState::wsClosed;
  if (OnClose_) OnClose_(this);
}

void TWaveIn::DoData() {
  if (State_ != TWaveInState::wsRunning || !CurrentHeader_) return;
  if (CurrentHeader_->BufferLength / CaptureFormat_.BlockAlign == static_cast<uint32_t>(BufferSamples_) &&
      OnData_) {
    OnData_(*CurrentHeader_);
  }
  // Wraps instead of overflowing on a file of more than 2^31 blocks.
  BufferNumber_ = static_cast<int32_t>(static_cast<uint32_t>(BufferNumber_) + 1u);
  AddBuffer(*CurrentHeader_);
}

void TWaveIn::PlayFile(const std::string& fileName, int32_t maxSamples, int32_t startSample) {
  WaveFile file;
  if (!file.Open(fileName)) throw EWaveInError("Error opening file " + fileName);
  WaveLayout layout;
  if (!ReadLayout(file, layout)) return;
  const TWaveFormat& format = layout.Format;
  if (!IsPcm(format)) {
    if (MessageHandler_) MessageHandler_("File is not a PCM file", fileName);
    return;
  }
  if (!HasPlainFrames(format)) return;

  SampleRate_ = static_cast<int32_t>(format.SamplesPerSec);
  DoFormat();

  Chunk data;
  if (!FindSubChunk(file, "data", layout.AfterFmt, layout.RiffEnd, data)) return;

  const bool mono = format.Channels == 1;
  const bool eightBit = format.BitsPerSample == 8;
  const size_t bufferBytes = static_cast<size_t>(BufferSamples_) * 4;
  // Sized so that a full read, once widened and spread, is exactly BufferSamples frames.
  const size_t readSize = bufferBytes >> (mono ? 1 : 0) >> (eightBit ? 1 : 0);
  std::vector<uint8_t> buffer(bufferBytes);

  TWaveHeader header;
  header.Data = buffer.data();
  header.BufferLength = static_cast<uint32_t>(bufferBytes);
  header.User = kFilePlaybackUser;

  // Leaves no header pointing at the freed buffer, even when a handler throws.
  struct PlaybackScope {
    TWaveIn& in;
    ~PlaybackScope() {
      in.CurrentHeader_ = nullptr;
      in.State_ = TWaveInState::wsClosed;
    }
  } scope{*this};
  CurrentHeader_ = &header;
  SetEnabled(false);
  State_ = TWaveInState::wsRunning;

  int64_t block = 0;
  int64_t remaining = data.Size;
  DoFileStart();

  const int64_t skip = static_cast<int64_t>(std::max<int32_t>(startSample, 0)) * format.BlockAlign;
  remaining -= skip;
  if (remaining > 0 && !file.Seek(data.Start + skip)) remaining = 0;

  int64_t delivered = 0;
  while (remaining > 0) {
    const size_t n = file.Read(buffer.data(), static_cast<size_t>(std::min<int64_t>(readSize, remaining)));
    if (n == 0) break;
    // A read cut off inside a frame (truncated file, odd chunk) hands on only whole frames.
    const size_t frames = n / format.BlockAlign;
    if (eightBit) WidenBytes(buffer.data(), frames * format.Channels);
    if (mono) SpreadMono(buffer.data(), frames);
    header.BytesRecorded = static_cast<uint32_t>(frames * 4);
    BufferNumber_ = static_cast<int32_t>(block);
    DoData();
    remaining -= static_cast<int64_t>(n);
    ++block;
    delivered += BufferSamples_;
    if (maxSamples != 0 && delivered > maxSamples) break;
  }

  CurrentHeader_ = nullptr;
  State_ = TWaveInState::wsClosed;
  DoFileEnd();
}

}  // namespace pellmark::dsp
