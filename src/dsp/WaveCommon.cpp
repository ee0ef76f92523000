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
  bool Open(const std::string& file_name) {
    file_ = std::fopen(file_name.c_str(), "rb");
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
    if (pos < window_start_ || pos + static_cast<int64_t>(bytes) > window_start_ + window_length_) {
      window_.resize(kWindowBytes);
      window_start_ = pos;
      window_length_ = 0;
      const int fd = fileno(file_);
      while (window_length_ < static_cast<int64_t>(window_.size())) {
        const ssize_t got = ::pread(fd, window_.data() + window_length_, window_.size() - window_length_,
                                    static_cast<off_t>(pos + window_length_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        window_length_ += got;
      }
      if (static_cast<int64_t>(bytes) > window_length_) return false;
    }
    std::memcpy(target, window_.data() + (pos - window_start_), bytes);
    return true;
  }

 private:
  static constexpr size_t kWindowBytes = 1 << 20;
  std::FILE* file_ = nullptr;
  std::vector<uint8_t> window_;
  int64_t window_start_ = 0;
  int64_t window_length_ = 0;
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

// Searches [from, parent_end) for the first sub-chunk with the given id.
bool FindSubChunk(WaveFile& file, const char* id, int64_t from, int64_t parent_end, Chunk& found) {
  for (int64_t pos = from; pos + 8 <= parent_end;) {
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
  int64_t riff_begin = 0;
  if (!FindRiffWave(file, riff_begin, layout.RiffEnd)) return false;
  Chunk fmt;
  if (!FindSubChunk(file, "fmt ", riff_begin, layout.RiffEnd, fmt)) return false;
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

bool GetWaveFileInfo(const std::string& file_name, int32_t& sample_rate, int32_t& sample_count) {
  WaveFile file;
  if (!file.Open(file_name)) return false;
  WaveLayout layout;
  if (!ReadLayout(file, layout) || !HasPlainFrames(layout.Format)) return false;
  Chunk data;
  if (!FindSubChunk(file, "data", layout.AfterFmt, layout.RiffEnd, data)) return false;
  sample_rate = static_cast<int32_t>(layout.Format.SamplesPerSec);
  sample_count = static_cast<int32_t>(std::min<int64_t>(data.Size / layout.Format.BlockAlign, kInt32Max));
  return true;
}

TWaveIn::TWaveIn(TMessageHandler message_handler)
    : dispatcher_([this] { ReadDevice(); }), message_handler_(std::move(message_handler)) {
  // A derived class's SetBufferSamples cannot run from here; it sizes its own buffers.
  AllocateBuffers();
}

TWaveIn::~TWaveIn() {
  dispatcher_.SetOnDescriptorsChanged(nullptr);
  on_open_ = nullptr;
  on_data_ = nullptr;
  on_close_ = nullptr;
  enabled_ = false;
  // With capture disabled Restart only closes, and DoClose's exceptions are reported, not thrown.
  Restart();
}

void TWaveIn::AllocateBuffers() {
  for (std::vector<uint8_t>& buffer : buffers_) {
    std::vector<uint8_t>(static_cast<size_t>(buffer_samples_) * capture_format_.BlockAlign).swap(buffer);
  }
}

void TWaveIn::SetBufferSamples(int32_t count) {
  if (count < 1 || count > kMaxBufferSamples) {
    throw std::invalid_argument("wave input: BufferSamples must be 1 to " +
                                std::to_string(kMaxBufferSamples) + ", not " + std::to_string(count));
  }
  if (count == buffer_samples_) return;
  const bool was_enabled = enabled_;
  enabled_ = false;
  Restart();
  buffer_samples_ = count;
  AllocateBuffers();
  if (was_enabled) {
    enabled_ = true;
    Restart();
  }
}

void TWaveIn::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Restart();
}

void TWaveIn::SetAutoStart(bool value) {
  auto_start_ = value;
  enabled_ = false;
  Restart();
}

void TWaveIn::SetOnOpen(TNotifyEvent handler) {
  on_open_ = std::move(handler);
  Restart();
}

void TWaveIn::SetOnData(THaveDataEvent handler) {
  on_data_ = std::move(handler);
  Restart();
}

void TWaveIn::SetOnClose(TNotifyEvent handler) {
  on_close_ = std::move(handler);
  Restart();
}

void TWaveIn::Restart() {
  if (device_.IsOpen()) CloseDevice();
  if (enabled_) {
    OpenDevice();
  } else if (state_ == TWaveInState::wsOpen) {
    // Left over from an open that failed: with capture no longer wanted nothing is opening.
    state_ = TWaveInState::wsClosed;
  }
}

void TWaveIn::OpenDevice() {
  state_ = TWaveInState::wsOpen;
  const int result = device_.Open(CaptureDeviceName(), capture_format_.Channels,
                                  capture_format_.SamplesPerSec, static_cast<uint32_t>(buffer_samples_));
  status_ = static_cast<uint32_t>(result < 0 ? -result : result);
  if (result != 0) {
    const std::string text = TCaptureDevice::ErrorText(result).substr(0, 100);
    throw EWaveInError(core::Format("Error %d opening wave input - %s", status_, text));
  }
  ++device_generation_;
  sample_rate_ = static_cast<int32_t>(capture_format_.SamplesPerSec);
  dispatcher_.SetDeviceDescriptors(device_.PollDescriptors());
  dispatcher_.Post([this] { DoOpen(); });
}

void TWaveIn::CloseDevice() {
  state_ = TWaveInState::wsClosing;
  device_.Close();
  ++device_generation_;
  // Stopping hands every queued buffer back, filled or not; they are not delivered.
  ClearQueue();
  // An open notification not yet handled belongs to the device that has just gone.
  dispatcher_.DiscardPosted();
  dispatcher_.SetDeviceDescriptors({});
  dispatcher_.Send([this] { DoClose(); });
}

void TWaveIn::Start() {
  if (state_ != TWaveInState::wsOpen || !device_.IsOpen()) return;
  const int result = device_.Start();
  if (result < 0) {
    throw EWaveInError(core::Format("Error %d starting wave input - %s", -result,
                                    TCaptureDevice::ErrorText(result).substr(0, 100)));
  }
  state_ = TWaveInState::wsRunning;
}

void TWaveIn::AddBuffer(TWaveHeader& header) {
  const bool ours = &header == &headers_[0] || &header == &headers_[1];
  if (!ours || !device_.IsOpen() || !(header.Flags & kHeaderPrepared) || (header.Flags & kHeaderInQueue) ||
      queue_count_ == queue_.size()) {
    return;
  }
  header.BytesRecorded = 0;
  header.Flags = (header.Flags & ~kHeaderDone) | kHeaderInQueue;
  queue_[queue_count_++] = &header;
}

TWaveHeader* TWaveIn::PopQueued() {
  TWaveHeader* header = queue_[0];
  for (size_t i = 1; i < queue_count_; ++i) queue_[i - 1] = queue_[i];
  queue_[--queue_count_] = nullptr;
  header->Flags = (header->Flags & ~kHeaderInQueue) | kHeaderDone;
  return header;
}

void TWaveIn::ClearQueue() {
  while (queue_count_ > 0) PopQueued();
}

void TWaveIn::ReadDevice() {
  if (!device_.IsOpen() || state_ != TWaveInState::wsRunning) return;
  const uint64_t generation = device_generation_;
  // Only what is ready now: a device that always has data must not keep us here for ever.
  int64_t budget = device_.Available();
  while (budget > 0) {
    if (queue_count_ == 0) {
      budget = device_.Discard(static_cast<uint32_t>(std::min<int64_t>(budget, kInt32Max)));
      break;
    }
    TWaveHeader& header = *queue_[0];
    const uint32_t room = (header.BufferLength - header.BytesRecorded) / capture_format_.BlockAlign;
    const int64_t got = device_.Read(header.Data + header.BytesRecorded,
                                     static_cast<uint32_t>(std::min<int64_t>(room, budget)));
    if (got <= 0) {
      budget = got;
      break;
    }
    budget -= got;
    header.BytesRecorded += static_cast<uint32_t>(got) * capture_format_.BlockAlign;
    if (header.BufferLength - header.BytesRecorded < capture_format_.BlockAlign) {
      current_header_ = PopQueued();
      dispatcher_.Send([this] { DoData(); });
      // A handler may have stopped, closed or reopened the device.
      if (generation != device_generation_ || state_ != TWaveInState::wsRunning) return;
    }
  }
  if (budget < 0) HandleDeviceFailure(budget);
}

void TWaveIn::HandleDeviceFailure(int64_t error) {
  const auto code = static_cast<int>(error);
  const TErrorReport& report = dispatcher_.ErrorReport();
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
  if (state_ != TWaveInState::wsOpen) return;
  TWaveHeader& first = headers_[0];
  first = TWaveHeader{};
  first.Data = buffers_[0].data();
  first.BufferLength =
      static_cast<uint32_t>(capture_format_.BlockAlign) * static_cast<uint32_t>(buffer_samples_);
  first.Loops = 1;
  headers_[1] = first;
  headers_[1].Data = buffers_[1].data();
  for (TWaveHeader& header : headers_) {
    if (device_.IsOpen()) header.Flags |= kHeaderPrepared;
    AddBuffer(header);
  }
  buffer_number_ = 0;
  if (on_open_) on_open_(this);
  if (auto_start_) Start();
}

void TWaveIn::DoClose() {
  for (TWaveHeader& header : headers_) header.Flags &= ~(kHeaderPrepared | kHeaderInQueue);
  state_ = TWaveInState::wsClosed;
  if (on_close_) on_close_(this);
}

void TWaveIn::DoData() {
  if (state_ != TWaveInState::wsRunning || !current_header_) return;
  if (current_header_->BufferLength / capture_format_.BlockAlign == static_cast<uint32_t>(buffer_samples_) &&
      on_data_) {
    on_data_(*current_header_);
  }
  // Wraps instead of overflowing on a file of more than 2^31 blocks.
  buffer_number_ = static_cast<int32_t>(static_cast<uint32_t>(buffer_number_) + 1u);
  AddBuffer(*current_header_);
}

void TWaveIn::PlayFile(const std::string& file_name, int32_t max_samples, int32_t start_sample) {
  WaveFile file;
  if (!file.Open(file_name)) throw EWaveInError("Error opening file " + file_name);
  WaveLayout layout;
  if (!ReadLayout(file, layout)) return;
  const TWaveFormat& format = layout.Format;
  if (!IsPcm(format)) {
    if (message_handler_) message_handler_("File is not a PCM file", file_name);
    return;
  }
  if (!HasPlainFrames(format)) return;

  sample_rate_ = static_cast<int32_t>(format.SamplesPerSec);
  DoFormat();

  Chunk data;
  if (!FindSubChunk(file, "data", layout.AfterFmt, layout.RiffEnd, data)) return;

  const bool mono = format.Channels == 1;
  const bool eight_bit = format.BitsPerSample == 8;
  const size_t buffer_bytes = static_cast<size_t>(buffer_samples_) * 4;
  // Sized so that a full read, once widened and spread, is exactly BufferSamples frames.
  const size_t read_size = buffer_bytes >> (mono ? 1 : 0) >> (eight_bit ? 1 : 0);
  std::vector<uint8_t> buffer(buffer_bytes);

  TWaveHeader header;
  header.Data = buffer.data();
  header.BufferLength = static_cast<uint32_t>(buffer_bytes);
  header.User = kFilePlaybackUser;

  // Leaves no header pointing at the freed buffer, even when a handler throws.
  struct PlaybackScope {
    TWaveIn& in;
    ~PlaybackScope() {
      in.current_header_ = nullptr;
      in.state_ = TWaveInState::wsClosed;
    }
  } scope{*this};
  current_header_ = &header;
  SetEnabled(false);
  state_ = TWaveInState::wsRunning;

  int64_t block = 0;
  int64_t remaining = data.Size;
  DoFileStart();

  const int64_t skip = static_cast<int64_t>(std::max<int32_t>(start_sample, 0)) * format.BlockAlign;
  remaining -= skip;
  if (remaining > 0 && !file.Seek(data.Start + skip)) remaining = 0;

  int64_t delivered = 0;
  while (remaining > 0) {
    const size_t n = file.Read(buffer.data(), static_cast<size_t>(std::min<int64_t>(read_size, remaining)));
    if (n == 0) break;
    // A read cut off inside a frame (truncated file, odd chunk) hands on only whole frames.
    const size_t frames = n / format.BlockAlign;
    if (eight_bit) WidenBytes(buffer.data(), frames * format.Channels);
    if (mono) SpreadMono(buffer.data(), frames);
    header.BytesRecorded = static_cast<uint32_t>(frames * 4);
    buffer_number_ = static_cast<int32_t>(block);
    DoData();
    remaining -= static_cast<int64_t>(n);
    ++block;
    delivered += buffer_samples_;
    if (max_samples != 0 && delivered > max_samples) break;
  }

  current_header_ = nullptr;
  state_ = TWaveInState::wsClosed;
  DoFileEnd();
}

}  // namespace pellmark::dsp
