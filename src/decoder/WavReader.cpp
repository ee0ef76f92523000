#include "decoder/WavReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/TruncatedRecording.hpp"
#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Chunks before the data are few in any real file; a long run of them is a broken file.
constexpr int kMaxChunks = 64;
// 256 KiB reads keep a 15-minute recording at a few dozen system calls per megabyte.
constexpr size_t kReadBytes = 256 * 1024;

}  // namespace

TWavReader::TWavReader(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) Fail(std::string("cannot open it: ") + std::strerror(errno));
  struct stat st {};
  const bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);

  uint8_t head[12];
  if (ReadRaw(head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    Fail("not a WAV file (no RIFF WAVE header)");
  }
  uint64_t offset = 12;
  bool have_format = false;
  uint16_t format_tag = 0;
  for (int chunk = 0;; ++chunk) {
    if (chunk == kMaxChunks) Fail("no data chunk among its first chunks");
    uint8_t header[8];
    if (ReadRaw(header, sizeof header) != sizeof header) {
      Fail(have_format ? "truncated: it ends before its data chunk" : "not a WAV file (no fmt chunk)");
    }
    offset += 8;
    const uint32_t size = Le32(header + 4);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (size < 16) Fail("its fmt chunk is too short");
      uint8_t fmt[40] = {};
      const size_t keep = std::min<size_t>(size, sizeof fmt);
      ReadExact(fmt, keep, "fmt chunk");
      Skip(size - keep + (size & 1));
      offset += size + (size & 1);
      format_tag = Le16(fmt);
      info_.Channels = Le16(fmt + 2);
      info_.SampleRate = Le32(fmt + 4);
      const uint16_t block_align = Le16(fmt + 12);
      info_.BitsPerSample = Le16(fmt + 14);
      if (format_tag == kFormatExtensible && keep >= 26) format_tag = Le16(fmt + 24);
      if (format_tag != kFormatPcm) Fail("not PCM audio (format tag " + std::to_string(format_tag) + ")");
      if (info_.BitsPerSample != 8 && info_.BitsPerSample != 16) {
        Fail("has " + std::to_string(info_.BitsPerSample) + "-bit samples; 8 or 16 bits are needed");
      }
      if (info_.Channels != 1 && info_.Channels != 2) {
        Fail("has " + std::to_string(info_.Channels) + " channels; mono or stereo is needed");
      }
      if (block_align != info_.Channels * info_.BitsPerSample / 8)
        Fail("its block alignment is inconsistent");
      if (info_.SampleRate < 1000 || info_.SampleRate > 384000) {
        Fail("has an unusable sample rate of " + std::to_string(info_.SampleRate) + " Hz");
      }
      have_format = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!have_format) Fail("its data chunk comes before any fmt chunk");
      const uint64_t frame_bytes = info_.Channels * info_.BitsPerSample / 8;
      const uint64_t present = regular ? static_cast<uint64_t>(st.st_size) - offset : UINT64_MAX;
      if (size == 0 || size == 0xFFFFFFFFu) {
        info_.OpenEnded = true;
        data_left_ = std::min(present, kMaxDataBytes);
      } else {
        info_.HeaderFrames = size / frame_bytes;
        info_.Truncated = size > present;
        data_left_ = std::min<uint64_t>(size, present);
      }
      data_left_ -= data_left_ % frame_bytes;
      info_.Frames = info_.OpenEnded && !regular ? 0 : data_left_ / frame_bytes;
      if (!info_.Truncated && !info_.OpenEnded) info_.HeaderFrames = info_.Frames;
      break;
    } else {
      if (regular && offset + size > static_cast<uint64_t>(st.st_size)) {
        Fail("truncated: it ends inside a chunk before its data");
      }
      Skip(size + (size & 1));
      offset += size + (size & 1);
    }
  }
  raw_.resize(kReadBytes);
}

TWavReader::TDescriptor::~TDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

TWavReader::TDescriptor& TWavReader::TDescriptor::operator=(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return *this;
}

size_t TWavReader::Read(float* out, size_t max_frames) {
  const size_t frame_bytes = info_.Channels * info_.BitsPerSample / 8;
  size_t want = std::min<uint64_t>(data_left_, std::min(max_frames * frame_bytes, raw_.size()));
  want -= want % frame_bytes;
  if (want == 0) return 0;
  size_t got = ReadRaw(raw_.data(), want);
  const bool ended = got < want;
  if (ended) {
    got -= got % frame_bytes;
    data_left_ = 0;
  } else {
    data_left_ -= got;
  }
  const size_t frames = got / frame_bytes;
  frames_read_ += frames;
  if (ended && !info_.OpenEnded) {
    // A pipe that ends early: what came is the recording.
    info_.Truncated = true;
    info_.Frames = frames_read_;
  }
  const uint8_t* p = raw_.data();
  if (info_.BitsPerSample == 16) {
    // memcpy into a local keeps the loads aligned-agnostic and lets the loop vectorise.
    if (info_.Channels == 1) {
      for (size_t i = 0; i < frames; ++i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
      }
    } else {
      for (size_t i = 0; i < frames; ++i) {
        int16_t v[2];
        std::memcpy(v, p + 4 * i, 4);
        out[i] = (static_cast<float>(v[0]) + static_cast<float>(v[1])) * (0.5f / 32768.0f);
      }
    }
  } else if (info_.Channels == 1) {
    for (size_t i = 0; i < frames; ++i) out[i] = (static_cast<float>(p[i]) - 128.0f) * (1.0f / 128.0f);
  } else {
    for (size_t i = 0; i < frames; ++i) {
      out[i] = (static_cast<float>(p[2 * i]) + static_cast<float>(p[2 * i + 1]) - 256.0f) * (0.5f / 128.0f);
    }
  }
  return frames;
}

size_t TWavReader::ReadRaw(void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("read error: ") + std::strerror(errno));
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void TWavReader::ReadExact(void* buffer, size_t n, const char* what) {
  if (ReadRaw(buffer, n) != n) Fail(std::string("truncated inside its ") + what);
}

void TWavReader::Skip(uint64_t n) {
  if (n == 0) return;
  if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) >= 0) return;
  uint8_t scrap[4096];
  while (n > 0) {
    const size_t step = std::min<uint64_t>(n, sizeof scrap);
    if (ReadRaw(scrap, step) != step) Fail("truncated: it ends inside a chunk before its data");
    n -= step;
  }
}

std::string TWavReader::TruncationNote() const {
  if (!info_.Truncated || info_.SampleRate == 0) return {};
  const double rate = info_.SampleRate;
  return path_ + ": " +
         core::TruncatedRecordingNote(static_cast<double>(info_.HeaderFrames) / rate,
                                      static_cast<double>(info_.Frames) / rate);
}

void TWavReader::Fail(const std::string& what) const { throw EDecodeError(path_ + ": " + what); }

}  // namespace pellmark::decoder
