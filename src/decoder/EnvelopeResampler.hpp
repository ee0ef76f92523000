#pragma once
// AM envelope of a sub-carrier, resampled to a new rate in the same step.
//
// Each output sample is the magnitude of a complex band-pass filter centred on the carrier,
// evaluated only at the output instants: a Kaiser-windowed low-pass (cut-off CutoffHz)
// shifted to the carrier, in kPhases fractional phases. Because only the magnitude is kept,
// the carrier's phase at each instant drops out and no mixing oscillator is needed; a carrier
// a few hertz off (a sound card's clock error) changes nothing. An unmodulated carrier of
// amplitude A gives A.
//
// Output instant k lies at input sample k * InputRate / OutputRate, where InputRate is the
// recording's true rate (not necessarily the one in its header). The position is a 32.32
// fixed-point count, so a 15-minute pass lands within 0.001 samples of where double
// arithmetic would put it. Input before the first and after the last sample reads as 0.
//
// Push keeps a history of one filter length between calls, so a stream cut into blocks of any
// size gives the same output as one block. Push never allocates once the block size has been
// seen; it appends to the caller's vector, which should be reserved for the whole pass.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellmark::decoder {

class TEnvelopeResampler {
 public:
  static constexpr int kPhases = 256;

  // input_rate, output_rate > 0; carrier_hz and cutoff_hz below input_rate / 2. Throws
  // std::invalid_argument otherwise.
  TEnvelopeResampler(double input_rate, double output_rate, double carrier_hz, double cutoff_hz);

  int Taps() const { return taps_; }

  void Push(const float* x, size_t n, std::vector<float>& out);
  // Feeds trailing zeros so the instants up to the last input sample are produced.
  void Finish(std::vector<float>& out);

 private:
  void Produce(std::vector<float>& out);

  int taps_ = 0;
  int half_ = 0;
  uint64_t step_ = 0;            // input samples per output sample, 32.32
  uint64_t position_ = 0;        // next output instant, 32.32, in buffer coordinates
  uint64_t input_seen_ = 0;      // input samples pushed so far
  uint64_t limit_ = UINT64_MAX;  // Finish stops producing past this instant (32.32)
  std::vector<float> coef_re_;   // kPhases x taps_
  std::vector<float> coef_im_;
  std::vector<float> buffer_;  // history + the current block
};

}  // namespace pellmark::decoder
