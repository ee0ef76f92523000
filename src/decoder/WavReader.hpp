#pragma once
// Reads a RIFF WAVE recording sequentially, in large blocks, as mono singles in -1 .. 1 (a
// stereo file gives the mean of its two channels). Only plain reads are used, so a pipe works
// as well as a file.
//
// Accepted: PCM (format tag 1, or WAVE_FORMAT_EXTENSIBLE with the PCM sub-format), 8 or 16
// bits, one or two channels, 1000 .. 384000 samples a second, at most kMaxDataBytes of data.
// Anything else raises EDecodeError naming the file and the fault. A data size of 0 or
// 0xFFFFFFFF (left by a recorder that never closed its file) means "up to the end of the
// file". A file that ends inside its data chunk (a recorder that crashed, a copy that broke
// off) is read as far as it goes and marked Truncated: at open time for a regular file, at the
// read that meets the end for a pipe. One that ends before its data chunk begins raises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellmark::decoder {

struct TWavInfo {
  uint32_t SampleRate = 0;
  uint16_t Channels = 0;
  uint16_t BitsPerSample = 0;
  uint64_t Frames = 0;        // declared frames; 0 when the size is open-ended
  bool OpenEnded = false;     // the data runs to the end of the file
  bool Truncated = false;     // the file ends before the data its header declares
  uint64_t HeaderFrames = 0;  // what the header declares (equal to Frames unless truncated)
  // Frames: of a truncated file, what it holds (for a pipe, known once its end was read)
};

class TWavReader {
 public:
  static constexpr uint64_t kMaxDataBytes = uint64_t{1} << 32;

  explicit TWavReader(const std::string& path);
  ~TWavReader() = default;
  TWavReader(const TWavReader&) = delete;
  TWavReader& operator=(const TWavReader&) = delete;

  const TWavInfo& Info() const { return info_; }
  // TruncatedRecordingNote, once the reader knows it is truncated; empty otherwise.
  std::string TruncationNote() const;

  // Up to max_frames frames into out; the count read, 0 once the data is exhausted.
  size_t Read(float* out, size_t max_frames);

 private:
  // Reads exactly n bytes unless the file ends first; returns the count read.
  size_t ReadRaw(void* buffer, size_t n);
  void ReadExact(void* buffer, size_t n, const char* what);
  void Skip(uint64_t n);
  [[noreturn]] void Fail(const std::string& what) const;

  // The descriptor, closed however the reader ends: a constructor that refuses the file
  // throws before any destructor of ours could run, so the closing lives in a member.
  class TDescriptor {
   public:
    TDescriptor() = default;
    ~TDescriptor();
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    TDescriptor& operator=(int fd);
    operator int() const { return fd_; }

   private:
    int fd_ = -1;
  };

  std::string path_;
  TDescriptor fd_;
  TWavInfo info_;
  uint64_t data_left_ = 0;  // bytes of the data chunk still to read
  uint64_t frames_read_ = 0;
  std::vector<uint8_t> raw_;
};

}  // namespace pellmark::decoder
