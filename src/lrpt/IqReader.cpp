#include "lrpt/IqReader.hpp"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/TruncatedRecording.hpp"
#include "dsp/WaveCommon.hpp"

namespace pellmark::lrpt {

namespace {

struct TExtension {
  const char* extension;
  TIqFormat format;
};
// GNU Radio's .cfile and .fc32 are complex floats; .sc16 and .sc8 are other tools' names of
// the same integer layouts.
constexpr TExtension kExtensions[] = {
    {"cs8", TIqFormat::ifS8},   {"sc8", TIqFormat::ifS8},    {"cu8", TIqFormat::ifU8},
    {"cs16", TIqFormat::ifS16}, {"sc16", TIqFormat::ifS16},  {"cf32", TIqFormat::ifF32},
    {"fc32", TIqFormat::ifF32}, {"cfile", TIqFormat::ifF32},
};

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

int RawSubtype(TIqFormat format) {
  switch (format) {
    case TIqFormat::ifS8:
      return SF_FORMAT_PCM_S8;
    case TIqFormat::ifU8:
      return SF_FORMAT_PCM_U8;
    case TIqFormat::ifS16:
      return SF_FORMAT_PCM_16;
    case TIqFormat::ifF32:
      break;
  }
  return SF_FORMAT_FLOAT;
}

int SampleBytes(TIqFormat format) {
  switch (format) {
    case TIqFormat::ifS8:
    case TIqFormat::ifU8:
      return 1;
    case TIqFormat::ifS16:
      return 2;
    case TIqFormat::ifF32:
      break;
  }
  return 4;
}

bool IsWaveMajor(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
         major == SF_FORMAT_W64;
}

std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", rate);
  return text;
}

bool RateInRange(double rate) { return rate >= kFirstIqRate && rate <= kLastIqRate; }

}  // namespace

const char* SampleKindName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return "8-bit";
    case SF_FORMAT_PCM_16:
      return "16-bit";
    case SF_FORMAT_PCM_24:
      return "24-bit";
    case SF_FORMAT_PCM_32:
      return "32-bit";
    case SF_FORMAT_FLOAT:
      return "32-bit float";
    case SF_FORMAT_DOUBLE:
      return "64-bit float";
    default:
      return nullptr;
  }
}

struct TIqReader::TFile {
  SNDFILE* handle = nullptr;
  ~TFile() {
    if (handle != nullptr) sf_close(handle);
  }
};

std::optional<TIqFormat> ParseIqFormat(const std::string& text) {
  if (text == "s8") return TIqFormat::ifS8;
  if (text == "u8") return TIqFormat::ifU8;
  if (text == "s16") return TIqFormat::ifS16;
  if (text == "f32") return TIqFormat::ifF32;
  return std::nullopt;
}

const char* IqFormatName(TIqFormat format) {
  switch (format) {
    case TIqFormat::ifS8:
      return "s8";
    case TIqFormat::ifU8:
      return "u8";
    case TIqFormat::ifS16:
      return "s16";
    case TIqFormat::ifF32:
      break;
  }
  return "f32";
}

std::optional<TIqFormat> IqFormatFromExtension(const std::string& path) {
  const std::string extension = LowerExtension(path);
  for (const TExtension& e : kExtensions) {
    if (extension == e.extension) return e.format;
  }
  return std::nullopt;
}

bool IsIqSource(const TIqSource& source) {
  if (source.format || IqFormatFromExtension(source.path)) return true;
  // Only a regular file is looked into: a header read from a pipe would be gone for the reader
  // that comes after.
  struct stat st {};
  if (::stat(source.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  SF_INFO info{};
  SNDFILE* file = sf_open(source.path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  sf_close(file);
  return IsWaveMajor(info.format) && info.channels == 2 && RateInRange(info.samplerate);
}

TIqReader::TIqReader(const TIqSource& source) : file_(std::make_unique<TFile>()) {
  const std::string& path = source.path;
  const std::optional<TIqFormat> raw = source.format ? source.format : IqFormatFromExtension(path);
  SF_INFO info{};
  if (raw) {
    if (!source.sample_rate) {
      throw EIqError(path + ": a raw I/Q file does not say its sample rate; give it (--samplerate HZ)");
    }
    if (!RateInRange(*source.sample_rate)) {
      throw EIqError(path + ": a sample rate of " + RateText(*source.sample_rate) +
                     " Hz is outside the I/Q rates read (100000 to 300000 Hz)");
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw EIqError(path + ": cannot be opened");
    const uint64_t bytes = static_cast<uint64_t>(st.st_size);
    const uint64_t frame_bytes = 2 * static_cast<uint64_t>(SampleBytes(*raw));
    if (bytes < frame_bytes)
      throw EIqError(path + ": holds no I/Q sample (" + std::to_string(bytes) + " bytes)");
    info.samplerate = static_cast<int>(std::lround(*source.sample_rate));
    info.channels = 2;
    info.format = SF_FORMAT_RAW | RawSubtype(*raw) | SF_ENDIAN_LITTLE;
    file_->handle = sf_open(path.c_str(), SFM_READ, &info);
    if (file_->handle == nullptr) throw EIqError(path + ": cannot be opened (" + sf_strerror(nullptr) + ")");
    rate_ = *source.sample_rate;
    samples_ = bytes / frame_bytes;
    format_ = std::string("raw ") + IqFormatName(*raw);
    if (const uint64_t left = bytes % frame_bytes; left != 0) {
      note_ = "the file ends " + std::to_string(left) + " bytes into an I/Q sample (" + format_ + " takes " +
              std::to_string(frame_bytes) + "); the whole samples before it were read";
    }
  } else {
    file_->handle = sf_open(path.c_str(), SFM_READ, &info);
    if (file_->handle == nullptr) {
      throw EIqError(path + ": not a WAV recording (" + sf_strerror(nullptr) +
                     "); a raw I/Q file needs its format (--iq-format s8|u8|s16|f32)");
    }
    const char* subtype = SampleKindName(info.format);
    if (!IsWaveMajor(info.format) || subtype == nullptr) {
      throw EIqError(path + ": an I/Q recording must be a WAV of integer or float samples");
    }
    if (info.channels != 2) {
      throw EIqError(path + ": has " + std::to_string(info.channels) +
                     " channel(s); an I/Q recording has two (I and Q)");
    }
    if (!RateInRange(info.samplerate)) {
      throw EIqError(path + ": a sample rate of " + std::to_string(info.samplerate) +
                     " Hz is outside the I/Q rates read (100000 to 300000 Hz)");
    }
    if (source.sample_rate && std::abs(*source.sample_rate - info.samplerate) > 0.5) {
      throw EIqError(path + ": its header says " + std::to_string(info.samplerate) + " Hz, not the " +
                     RateText(*source.sample_rate) + " Hz given");
    }
    rate_ = info.samplerate;
    samples_ = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
    format_ = std::string("WAV ") + subtype;
    // libsndfile trims a cut-off WAV's length to what the file holds and says nothing: the
    // header tells.
    int32_t header_rate = 0, header_frames = 0;
    if (dsp::GetWaveFileInfo(path, header_rate, header_frames) && header_frames > 0 &&
        static_cast<uint64_t>(header_frames) > samples_) {
      note_ = core::TruncatedRecordingNote(header_frames / rate_, static_cast<double>(samples_) / rate_);
    }
  }
  if (samples_ == 0) throw EIqError(path + ": holds no I/Q sample");
}

TIqReader::~TIqReader() = default;

size_t TIqReader::Read(std::complex<float>* out, size_t max) {
  if (block_.size() < 2 * kBlockSamples) block_.resize(2 * kBlockSamples);
  size_t done = 0;
  while (done < max) {
    const size_t want = std::min(max - done, kBlockSamples);
    const sf_count_t got = sf_readf_float(file_->handle, block_.data(), static_cast<sf_count_t>(want));
    if (got <= 0) break;
    for (size_t k = 0; k < static_cast<size_t>(got); ++k) {
      // A float file may hold anything: what is not a number says nothing.
      float i = block_[2 * k], q = block_[2 * k + 1];
      if (!std::isfinite(i)) i = 0.0f;
      if (!std::isfinite(q)) q = 0.0f;
      out[done + k] = {i, q};
    }
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < want) break;
  }
  return done;
}

void TIqReader::Seek(uint64_t index) {
  const sf_count_t to = static_cast<sf_count_t>(std::min(index, samples_));
  if (sf_seek(file_->handle, to, SEEK_SET) != to) throw EIqError("cannot seek in the I/Q recording");
}

}  // namespace pellmark::lrpt
