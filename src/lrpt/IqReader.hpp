#pragma once
// I/Q baseband recordings as SDR tools write them, read a block at a time as complex samples
// (full scale about 1):
//   - a two-channel WAV (I left, Q right) of 16-bit or 32-bit float samples, its rate from the
//     header;
//   - a raw file of interleaved I and Q, signed 8-bit, unsigned 8-bit (offset 128, as the
//     RTL-SDR tools write), little-endian signed 16-bit or 32-bit float, whose rate the caller
//     names. The format comes from the caller or, where the SDR tools' extensions tell it, from
//     the extension (.cs8, .cu8, .cs16, .cf32 and their aliases).
// The rate must lie between 100 and 300 kHz: below it a 72 ksymbol/s signal does not fit, above
// it no SDR tool records a single satellite.
//
// Bad input raises EIqError with the file's name and the fault. A file cut short (a WAV whose
// data ends before its header says, a raw file ending inside a sample) is read as far as it
// holds whole samples, with a note that says so.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellmark::lrpt {

inline constexpr int kFirstIqRate = 100000;
inline constexpr int kLastIqRate = 300000;

class EIqError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TIqFormat { ifS8, ifU8, ifS16, ifF32 };

// "s8", "u8", "s16", "f32"; nullopt for another text.
std::optional<TIqFormat> ParseIqFormat(const std::string& text);
const char* IqFormatName(TIqFormat format);
// libsndfile's name for the kind of sample in a file of `format` (its SF_FORMAT_ code):
// "8-bit", "16-bit", "24-bit", "32-bit", "32-bit float" or "64-bit float"; nullptr for any other
// kind (compressed, A-law...). The sound files' importer names them the same way.
const char* SampleKindName(int format);

// The raw format the file name's extension names, when it names one.
std::optional<TIqFormat> IqFormatFromExtension(const std::string& path);

struct TIqSource {
  std::string path;
  // A raw file's: the format (else from the extension) and the rate. A WAV needs neither;
  // a rate given for one must agree with its header.
  std::optional<TIqFormat> format;
  std::optional<double> sample_rate;
};

// Whether the source is to be read as I/Q: a raw format named or told by the extension, or a
// regular WAV file of two channels at a rate from 100 to 300 kHz (a pipe is never read here).
// Nothing is raised: a file that cannot be read is not I/Q here (its reader will say why).
bool IsIqSource(const TIqSource& source);

class TIqReader {
 public:
  static constexpr size_t kBlockSamples = 32768;

  // Throws EIqError for a file that cannot be opened or is not I/Q of an accepted kind.
  explicit TIqReader(const TIqSource& source);
  ~TIqReader();
  TIqReader(const TIqReader&) = delete;
  TIqReader& operator=(const TIqReader&) = delete;

  double SampleRate() const { return rate_; }
  // Whole complex samples the file holds.
  uint64_t Samples() const { return samples_; }
  // "WAV 16-bit", "raw s8", ...
  const std::string& Format() const { return format_; }
  // About a file cut short; empty otherwise.
  const std::string& Note() const { return note_; }

  // Up to `max` samples into `out`; the count read, 0 at the end.
  size_t Read(std::complex<float>* out, size_t max);
  // Puts the next read at sample `index` (clamped to the end).
  void Seek(uint64_t index);

 private:
  struct TFile;
  std::unique_ptr<TFile> file_;
  double rate_ = 0;
  uint64_t samples_ = 0;
  std::string format_;
  std::string note_;
  std::vector<float> block_;
};

}  // namespace pellmark::lrpt
