#include "import/SoundFile.hpp"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/TruncatedRecording.hpp"
#include "dsp/WaveCommon.hpp"

namespace pellmark::import {

namespace {

// Reads of this many frames. libsndfile's FLAC reader drops what a read had gathered when the
// stream breaks off inside it, so a cut-off FLAC yields more with reads no longer than the
// blocks encoders write (4096 frames); and the length ReadSoundInfo counts is the conversion's
// only when both read alike.
constexpr sf_count_t kBlockFrames = 4096;
// Balanced I and Q: neither channel under a tenth of the other's power, and a correlation
// far from the near 1 of one sound in two channels.
constexpr double kIqPowerRatio = 0.1;
constexpr double kIqCorrelation = 0.5;

struct TSndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using TSndFile = std::unique_ptr<SNDFILE, TSndFileCloser>;

struct TSoxrDeleter {
  void operator()(soxr* resampler) const { soxr_delete(resampler); }
};
using TResampler = std::unique_ptr<soxr, TSoxrDeleter>;

TSndFile OpenForReading(const std::filesystem::path& path, SF_INFO& info) {
  info = SF_INFO{};
  TSndFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file)
    throw TImportError(std::string("not a sound file libsndfile reads (") + sf_strerror(nullptr) + ")");
  if (info.channels < 1 || info.samplerate < 1)
    throw TImportError("the file names no channels or no sample rate");
  return file;
}

std::string MajorName(int format) {
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 || info.name == nullptr)
    return "sound";
  std::string name(info.name);
  // "WAV (Microsoft)" and the like: the first word says enough.
  return name.substr(0, name.find(' '));
}

std::string SubtypeName(int format) {
  if (const char* kind = lrpt::SampleKindName(format)) return kind;
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 || info.name == nullptr) return {};
  return info.name;
}

// Rounds to nearest and clips at 16-bit full scale, counting what had to be clipped.
void ToPcm16(const float* in, size_t count, std::vector<short>& out, int64_t& clipped) {
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const float scaled = in[i] * 32768.0f;
    float rounded = std::nearbyint(scaled);
    if (!(rounded >= -32768.0f)) {  // also catches NaN
      rounded = -32768.0f;
      ++clipped;
    } else if (rounded > 32767.0f) {
      // +1.0 itself is full scale, one step above the largest 16-bit value: no loss to report.
      if (rounded > 32768.0f) ++clipped;
      rounded = 32767.0f;
    }
    out[i] = static_cast<short>(rounded);
  }
}

class TWriter {
 public:
  explicit TWriter(int fd) {
    SF_INFO info{};
    info.samplerate = kTargetRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE));
    if (!file_) throw TImportError(std::string("cannot write the output (") + sf_strerror(nullptr) + ")");
  }
  void Write(const float* samples, size_t count) {
    if (count == 0) return;
    ToPcm16(samples, count, pcm_, result_.Clipped);
    if (sf_write_short(file_.get(), pcm_.data(), static_cast<sf_count_t>(count)) !=
        static_cast<sf_count_t>(count)) {
      throw TImportError(std::string("cannot write the output (") + sf_strerror(file_.get()) + ")");
    }
    result_.FramesWritten += static_cast<int64_t>(count);
  }
  TConversion Finish() {
    // Closing writes the final chunk sizes into the header.
    sf_write_sync(file_.get());
    if (sf_close(file_.release()) != 0) throw TImportError("cannot finish the output file");
    return result_;
  }

 private:
  TSndFile file_;
  std::vector<short> pcm_;
  TConversion result_;
};

sf_count_t CountFrames(SNDFILE* file, int channels) {
  std::vector<float> block(static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels));
  sf_count_t frames = 0;
  for (sf_count_t got; (got = sf_readf_float(file, block.data(), kBlockFrames)) > 0;) frames += got;
  return frames;
}

// Whether the last frame the file's header announces can be read. libsndfile takes a FLAC's
// stream info at its word: a FLAC cut off reads as far as it goes and then just stops, with
// or without an error, so only reaching for the announced end tells. (For WAV, AIFF and the
// like libsndfile already trims the length to what the file holds.) A seek is a bisection,
// not a decode of the whole file.
bool HeaderEndReadable(SNDFILE* file, int channels, sf_count_t frames) {
  if (frames <= 0) return true;
  std::vector<float> last(static_cast<size_t>(channels));
  return sf_seek(file, frames - 1, SEEK_SET) == frames - 1 && sf_readf_float(file, last.data(), 1) == 1;
}

// Big-endian fields of an AIFF or AU header.
uint32_t BigEndian32(const unsigned char* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool ReadAt(std::FILE* file, long offset, unsigned char* bytes, size_t count) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

// The bytes one frame of an AU file's samples takes; 0 for encodings not of whole bytes.
int64_t AuFrameBytes(int format, int channels) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return channels;
    case SF_FORMAT_PCM_16:
      return 2 * channels;
    case SF_FORMAT_PCM_24:
      return 3 * channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4 * channels;
    case SF_FORMAT_DOUBLE:
      return 8 * channels;
    default:
      return 0;
  }
}

// The frames an AIFF's COMM chunk or an AU header announces: libsndfile, like for WAV, trims
// its count to what the file holds and says nothing. 0 when the header does not say (an AU
// written to a pipe says "unknown"), or cannot be read.
int64_t AnnouncedFrames(const std::filesystem::path& path, const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_AIFF && major != SF_FORMAT_AU) return 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return 0;
  unsigned char header[24];
  if (major == SF_FORMAT_AU) {
    // ".snd", data offset, data size (0xffffffff: unknown), encoding, rate, channels.
    const int64_t frame_bytes = AuFrameBytes(info.format, info.channels);
    if (!ReadAt(file.get(), 0, header, 24) || frame_bytes == 0 || BigEndian32(header + 8) == 0xffffffffu)
      return 0;
    return BigEndian32(header + 8) / frame_bytes;
  }
  // "FORM", size, "AIFF" or "AIFC", then chunks of an id, a size and the size's bytes (padded
  // to even); COMM holds the channels (2 bytes) and then the frames (4 bytes).
  long offset = 12;
  for (int chunk = 0; chunk < 1000 && ReadAt(file.get(), offset, header, 8); ++chunk) {
    const uint32_t size = BigEndian32(header + 4);
    if (std::equal(header, header + 4, "COMM")) {
      unsigned char comm[6];
      return size >= 6 && ReadAt(file.get(), offset + 8, comm, 6) ? BigEndian32(comm + 2) : 0;
    }
    offset += 8 + static_cast<long>(size) + static_cast<long>(size % 2);
  }
  return 0;
}

}  // namespace

TSoundInfo ReadSoundInfo(const std::filesystem::path& path) {
  SF_INFO info;
  TSndFile file = OpenForReading(path, info);
  TSoundInfo result;
  result.SampleRate = info.samplerate;
  result.Channels = info.channels;
  result.Frames = info.frames;
  result.HeaderFrames = info.frames;
  if (info.frames == SF_COUNT_MAX || info.frames < 0) {
    // A stream written live (a FLAC encoder on a pipe) need not say its length; libsndfile
    // then says SF_COUNT_MAX, and only reading through tells it.
    result.Frames = result.HeaderFrames = CountFrames(file.get(), info.channels);
  } else if (!HeaderEndReadable(file.get(), info.channels, info.frames)) {
    // A failed seek leaves the decoder where it gave up: count from a fresh start.
    file = OpenForReading(path, info);
    result.Frames = CountFrames(file.get(), info.channels);
  }
  const std::string subtype = SubtypeName(info.format);
  result.Format = MajorName(info.format) + (subtype.empty() ? "" : " " + subtype);
  const int subtype_code = info.format & SF_FORMAT_SUBMASK;
  result.PlainPcm = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                    (subtype_code == SF_FORMAT_PCM_16 || subtype_code == SF_FORMAT_PCM_U8);
  // libsndfile reads a cut-off WAV as far as it goes and says nothing: the header tells.
  int32_t header_rate = 0, header_frames = 0;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
      dsp::GetWaveFileInfo(path.string(), header_rate, header_frames) && header_frames > result.Frames) {
    result.HeaderFrames = header_frames;
  }
  result.HeaderFrames = std::max<int64_t>(result.HeaderFrames, AnnouncedFrames(path, info));
  result.Iq = result.Channels == 2 && result.SampleRate >= kFirstIqRate && result.SampleRate <= kLastIqRate &&
              IsIqBaseband(path);
  return result;
}

int64_t ConvertedBytes(const TSoundInfo& info) {
  return 44 + 2 * static_cast<int64_t>(std::llround(info.Seconds() * static_cast<double>(kTargetRate)));
}

std::string TSoundInfo::TruncationNote() const {
  if (!Truncated() || SampleRate <= 0) return {};
  return core::TruncatedRecordingNote(static_cast<double>(HeaderFrames) / SampleRate, Seconds());
}

bool IsIqBaseband(const std::filesystem::path& path) {
  SF_INFO info;
  const TSndFile file = OpenForReading(path, info);
  if (info.channels != 2 || info.samplerate < kFirstIqRate || info.samplerate > kLastIqRate) return false;
  std::vector<float> frames(2 * static_cast<size_t>(info.samplerate));
  const sf_count_t got = sf_readf_float(file.get(), frames.data(), info.samplerate);
  if (got <= 1) return true;
  const size_t n = static_cast<size_t>(got);
  double mean_i = 0, mean_q = 0;
  for (size_t k = 0; k < n; ++k) {
    mean_i += frames[2 * k];
    mean_q += frames[2 * k + 1];
  }
  mean_i /= static_cast<double>(n);
  mean_q /= static_cast<double>(n);
  // About the means: an SDR's samples often sit on a DC offset.
  double ii = 0, qq = 0, iq = 0;
  for (size_t k = 0; k < n; ++k) {
    const double i = frames[2 * k] - mean_i, q = frames[2 * k + 1] - mean_q;
    ii += i * i;
    qq += q * q;
    iq += i * q;
  }
  if (ii <= 0 || qq <= 0) return ii == qq;  // both silent: nothing says it is sound
  if (std::min(ii, qq) < kIqPowerRatio * std::max(ii, qq)) return false;
  return std::abs(iq) < kIqCorrelation * std::sqrt(ii * qq);
}

TConversion ConvertRecording(const std::filesystem::path& source, int out_fd) {
  SF_INFO info;
  const TSndFile in = OpenForReading(source, info);
  const size_t channels = static_cast<size_t>(info.channels);

  TResampler resampler;
  const double ratio = static_cast<double>(kTargetRate) / info.samplerate;
  if (info.samplerate != kTargetRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    resampler.reset(soxr_create(info.samplerate, kTargetRate, 1, &error, &io, &quality, nullptr));
    if (error != nullptr) throw TImportError(std::string("cannot set up the resampler: ") + error);
  }

  TWriter writer(out_fd);
  std::vector<float> frames(static_cast<size_t>(kBlockFrames) * channels);
  std::vector<float> mono(kBlockFrames);
  // A block's worth of output, but no more than four blocks: a header claiming a rate of a few
  // hertz would otherwise have a tiny file take gigabytes here. soxr keeps what does not fit.
  std::vector<float> resampled(std::min(static_cast<size_t>(std::ceil(kBlockFrames * ratio)) + 64,
                                        static_cast<size_t>(4 * kBlockFrames)));

  const auto resample = [&](const float* input, size_t count) {
    // Called with no input, soxr hands out what its filters still hold.
    size_t offset = 0;
    for (;;) {
      size_t used = 0, made = 0;
      const soxr_error_t error =
          soxr_process(resampler.get(), input ? input + offset : nullptr, count - offset, &used,
                       resampled.data(), resampled.size(), &made);
      if (error != nullptr) throw TImportError(std::string("resampling failed: ") + error);
      writer.Write(resampled.data(), made);
      offset += used;
      if (input ? offset >= count : made == 0) break;
    }
  };

  sf_count_t read = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(in.get(), frames.data(), kBlockFrames);
    if (got <= 0) break;
    read += got;
    const size_t n = static_cast<size_t>(got);
    if (channels == 1) {
      std::copy_n(frames.data(), n, mono.data());
    } else {
      const float scale = 1.0f / static_cast<float>(channels);
      for (size_t i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
        mono[i] = sum * scale;
      }
    }
    if (resampler) {
      resample(mono.data(), n);
    } else {
      writer.Write(mono.data(), n);
    }
  }
  // A stream cut off short of its header's length ends in an error or not, as the cut falls;
  // either way what was read is all there is (ReadSoundInfo says so). Short of that, an error
  // is damage.
  if (sf_error(in.get()) != SF_ERR_NO_ERROR && read >= info.frames) {
    throw TImportError(std::string("cannot read the sound (") + sf_strerror(in.get()) + ")");
  }
  // libsndfile ends a compressed stream cut off after its header without an error: the
  // recording would become an empty one.
  if (read == 0 && info.frames > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(info.frames) / info.samplerate);
    throw TImportError(std::string("cannot read the sound (its header says ") + seconds +
                       " s, the file holds none of it)");
  }
  if (resampler) resample(nullptr, 0);
  return writer.Finish();
}

bool IsSoundFileExtension(std::string extension) {
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const std::set<std::string> kExtensions = [] {
    std::set<std::string> known = {"wav", "wave", "aif", "flac", "ogg", "oga", "opus"};
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count));
    for (int i = 0; i < count; ++i) {
      SF_FORMAT_INFO info{};
      info.format = i;
      if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof(info)) == 0 && info.extension != nullptr) {
        known.insert(info.extension);
      }
    }
    // Headerless sound says nothing of its rate or width.
    known.erase("raw");
    return known;
  }();
  return kExtensions.count(extension) > 0;
}

}  // namespace pellmark::import
