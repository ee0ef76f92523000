#pragma once
// Complex baseband to soft bits: an arbitrary-rate resampler to two samples per symbol, a
// coarse carrier estimate (offset and Doppler slope) from the spectra of the signal's fourth
// power over the first samples, automatic gain control, the root-raised-cosine matched filter with polyphase
// symbol timing recovery (liquid-dsp's symsync), a Costas loop for the rest of the offset and the pass's
// Doppler slope, and a second gain control on the symbols so the soft bits keep one scale whatever the signal
// level.
//
// OQPSK: its streams peak half a symbol apart, so the signal's power carries no timing and a
// timing loop on it drifts. The Costas loop therefore turns the samples ahead of the matched
// filter, I is delayed by half a symbol (one sample) to meet its Q, and timing and decisions
// then run as for QPSK; the filter's delay sits inside the carrier loop, which its narrow
// bandwidth tolerates.
//
// Output: two soft bits per symbol, I then Q, as int8 in the convention of
// ConvolutionalCode.hpp (positive: a 1 was sent on the positive level). The carrier's
// four-fold ambiguity and the conjugate are not resolved
// here: the frame decoder resolves them from the sync marker.
//
// Streaming: every stage keeps its state between calls; the only buffer is the first
// `kAcquisitionSamples` resampled samples, held until the coarse estimate is made, so memory
// is bounded whatever the recording's length. Flush pushes out what is held.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lrpt/CostasLoop.hpp"

namespace pellmark::lrpt {

struct TDemodulatorConfig {
  double sample_rate = 150000.0;  // input, 100-300 kHz
  double symbol_rate = 72000.0;
  bool offset_qpsk = false;
  float roll_off = 0.6f;
  double max_offset_hz = 8000.0;    // the coarse search's span either side of zero
  float costas_bandwidth = 0.002f;  // narrow: a cycle slip costs a whole unit downstream
  float timing_bandwidth = 0.01f;
};

struct TDemodulatorStats {
  double coarse_offset_hz = 0.0;  // the spectral estimate
  double carrier_hz = 0.0;        // coarse plus the Costas loop's current frequency
  uint64_t symbols = 0;
};

class TQpskDemodulator {
 public:
  // 0.46 s at 72 ksymbol/s: long enough for the carrier's line to stand out of the noise at
  // 2 dB Es/N0, short enough for the first units of a pass.
  static constexpr size_t kAcquisitionSamples = 65536;
  // The coarse search's segment (8.8 Hz of offset a bin at 72 ksymbol/s), and the steepest
  // Doppler slope it follows: a low pass at 137 MHz sweeps some 30 Hz/s at its highest.
  static constexpr size_t kSegmentSamples = 4096;
  static constexpr double kMaxSlopeHzPerS = 400.0;

  // Throws std::invalid_argument when a rate, the roll-off or a bandwidth is out of range.
  explicit TQpskDemodulator(const TDemodulatorConfig& config);
  ~TQpskDemodulator();
  TQpskDemodulator(const TQpskDemodulator&) = delete;
  TQpskDemodulator& operator=(const TQpskDemodulator&) = delete;

  // Appends the soft bits of the symbols completed by `samples` to `soft`.
  void Process(std::span<const std::complex<float>> samples, std::vector<int8_t>& soft);
  // Makes the coarse estimate now if it is still pending, and passes the held samples on.
  void Flush(std::vector<int8_t>& soft);

  TDemodulatorStats Stats() const;

 private:
  void Acquire(std::vector<int8_t>& soft);
  void Track(std::complex<float> x, std::vector<int8_t>& soft);
  void Emit(std::complex<float> symbol, std::vector<int8_t>& soft);

  TDemodulatorConfig config_;
  double resampled_rate_;
  void* resampler_ = nullptr;
  void* agc_ = nullptr;
  void* symbol_agc_ = nullptr;
  void* symsync_ = nullptr;
  void* nco_ = nullptr;
  void* fft_ = nullptr;
  std::vector<std::complex<float>> held_;
  std::vector<std::complex<float>> fft_in_;
  std::vector<std::complex<float>> fft_out_;
  std::vector<float> spectra_;  // per segment, the bins of the offset span
  bool acquired_ = false;
  double coarse_hz_ = 0.0;
  TCostasLoop costas_;
  float previous_real_ = 0.0f;  // OQPSK: I, held half a symbol to meet its Q
  uint64_t symbols_ = 0;
};

}  // namespace pellmark::lrpt
