#pragma once
// Coded bits to pulse-shaped complex baseband, as the satellite and the channel make it: two
// bits per symbol (the first on I, the second on Q; a 1 is the positive level), root-raised-
// cosine pulses (liquid-dsp's design) at four samples per symbol, an arbitrary-rate resampler
// to the output rate, then the carrier's offset and its linear Doppler slope, then white
// Gaussian noise at the given Es/N0. OQPSK delays Q by half a symbol.
//
// Level: without noise the output's mean power is 1, so Es = sample_rate / symbol_rate in
// sample-power units and the complex noise variance is Es / 10^(Es/N0 / 10).
//
// Streaming: filter, resampler, carrier and noise states carry over between calls, and an odd
// bit left over waits for its partner, so the output does not depend on how the bits are cut.
// Flush pushes the filters' tails out with zero symbols.
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace pellmark::lrpt {

struct TModulatorConfig {
  double sample_rate = 150000.0;  // output, 100-300 kHz
  double symbol_rate = 72000.0;
  bool offset_qpsk = false;
  float roll_off = 0.6f;               // (0, 1)
  std::optional<double> esn0_db;       // none: no noise
  double frequency_offset_hz = 0.0;    // at the first sample
  double doppler_rate_hz_per_s = 0.0;  // the offset's change per second
  uint32_t seed = 1;                   // the noise's
};

class TQpskModulator {
 public:
  // Throws std::invalid_argument when the rates, roll-off or offsets are out of range.
  explicit TQpskModulator(const TModulatorConfig& config);
  ~TQpskModulator();
  TQpskModulator(const TQpskModulator&) = delete;
  TQpskModulator& operator=(const TQpskModulator&) = delete;

  // Bits are 0 or 1 (any non-zero byte counts as 1). Appends to `out`.
  void Process(std::span<const uint8_t> bits, std::vector<std::complex<float>>& out);
  void Flush(std::vector<std::complex<float>>& out);

  double NoiseVariance() const { return noise_sigma_ * noise_sigma_ * 2.0; }

 private:
  void Symbol(float i, float q, std::vector<std::complex<float>>& out);

  TModulatorConfig config_;
  void* interp_ = nullptr;
  void* resampler_ = nullptr;
  int pending_bit_ = -1;
  float q_delay_[2] = {0.0f, 0.0f};  // OQPSK: half a symbol at four samples per symbol
  double phase_ = 0.0;               // cycles
  uint64_t sample_index_ = 0;
  double noise_sigma_ = 0.0;  // per component
  std::mt19937_64 random_;
  std::normal_distribution<float> normal_{0.0f, 1.0f};
};

}  // namespace pellmark::lrpt
