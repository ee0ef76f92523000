#pragma once
// The envelope of a synthesised NOAA recording at one sample a word, as the line sync reads it;
// `input_rate` is the rate the resampler takes the samples at (the header's unless given).
#include <optional>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/EnvelopeResampler.hpp"
#include "synth/Synth.hpp"

namespace pellmark::decoder {

inline std::vector<float> SynthEnvelope(const synth::TRecording& recording,
                                        std::optional<double> input_rate = std::nullopt) {
  TEnvelopeResampler resampler(input_rate.value_or(recording.SampleRate), apt::kWordRate, apt::kCarrierHz,
                               2000);
  std::vector<float> envelope;
  resampler.Push(recording.Samples.data(), recording.Samples.size(), envelope);
  resampler.Finish(envelope);
  return envelope;
}

}  // namespace pellmark::decoder
