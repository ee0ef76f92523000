#pragma once
// Test signals for the sample-pair stages and the block-split check every stage gets: the
// output must be bit-identical however the input is cut into blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/SamplePair.hpp"
#include "dsp/SignalProcessing.hpp"

namespace pellmark::test {

// Deterministic noise on the 16-bit scale, with values of its own in Im so a stage that reads
// Im by mistake shows it. With zero_every > 0, Re is exactly 0 at every index divisible by it
// (no value is drawn for it there).
std::vector<dsp::TSamplePair> Noise(size_t n, unsigned seed = 1, size_t zero_every = 0);

// n samples of amplitude * sin (or cos) of 2 pi hz i / rate in Re, im in every Im.
std::vector<dsp::TSamplePair> SineWave(double hz, int32_t rate, size_t n, double amplitude, float im = 0);
std::vector<dsp::TSamplePair> CosineWave(double hz, int32_t rate, size_t n, double amplitude, float im = 0);

// Feeds data through the stage in place, in pieces whose lengths cycle through sizes.
void RunInBlocks(dsp::TSignalProcessor& stage, std::vector<dsp::TSamplePair>& data,
                 std::vector<int32_t> sizes);

// Asserts both halves of every pair equal to the bit (as floats), naming the first that differs.
void ExpectSameBlocks(const std::vector<dsp::TSamplePair>& a, const std::vector<dsp::TSamplePair>& b);

}  // namespace pellmark::test
