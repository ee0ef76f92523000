#pragma once
// The noise the drawn scenes are made of: smooth value noise on an integer lattice, the same
// for the same seed and point on every machine (integer hashing, then plain double arithmetic).
#include <cstdint>

namespace pellmark::synth {

// A 64-bit mixer: every bit of z reaches every bit of the result.
uint64_t Mix(uint64_t z);

// Value noise at (x, y) in [0, 1]: one value per integer point of the lattice, fixed by the
// seed, blended smoothly in between.
double ValueNoise(uint64_t seed, double x, double y);

// How each octave's lattice follows from the one before: scaled, then shifted.
struct TOctaveStep {
  double Scale = 2.0;
  double ShiftX = 0.0;
  double ShiftY = 0.0;
};

// Fractal noise: octaves of value noise, each a step finer and half as strong, the seed moved
// on for each; in [0, 1].
double FractalNoise(uint64_t seed, double x, double y, int octaves, const TOctaveStep& step = {});

// 0 below lo, 1 above hi, a smooth step in between (hi < lo steps down).
double Step(double lo, double hi, double v);

}  // namespace pellmark::synth
