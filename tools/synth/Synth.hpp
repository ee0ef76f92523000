#pragma once
// Synthetic weather-satellite recordings for tests, benchmarks and the demo.
//
// Every class but white noise is an amplitude-modulated 2400 Hz sub-carrier, as a receiver's
// audio output carries it: a video signal v(t) from 0 (black) to 1 (white) sets the carrier's
// amplitude to Floor + (1 - Floor)·v(t). Each format describes one line of video on a fine grid
// of points; the samples take the video by linear interpolation between grid points, which
// stands in for the transmitter's video low-pass. The carrier starts at phase 0 at time 0.
//
// The transmitter's clock may run fast by ClockPpm: the whole transmission (line rate, tones
// and carrier) is then that much faster against the recording's sample clock, as if the audio
// had been resampled; a negative value makes it slower.
//
// The class Noise is white Gaussian noise alone, and SnrDb does not apply to it. For the other
// classes noise is white and Gaussian over the whole recorded band: SnrDb is the mean power of the
// clean recording against the noise power, over 0 .. SampleRate/2. Finally the recording is
// scaled so that its largest sample sits at 0.9 of full scale.
//
// Output is a pure function of the options: the same seed gives the same samples. The random
// numbers come from our own generators rather than the standard library's distributions,
// whose algorithms differ from one library to the next. The scene and the noise draw from
// separate streams, so a recording with noise is its clean twin plus noise.
#include <cstdint>
#include <optional>

#include "synth/AptThermal.hpp"
#include "synth/Picture.hpp"
#include "synth/Scene.hpp"
#include "synth/SynthClass.hpp"
#include "synth/Wave.hpp"

namespace pellmark::synth {

struct TSynthOptions {
  TSynthClass Class = TSynthClass::NOAA;
  double Duration = 60.0;              // seconds, above 0 and at most 3600
  int SampleRate = 11025;              // 8000 .. 192000 Hz
  int Channels = 1;                    // 1 or 2; both channels carry the same samples
  int Bits = 16;                       // 8 or 16
  std::optional<double> SnrDb = 30.0;  // -30 .. 100 dB; nullopt: no noise at all
  uint64_t Seed = 1;
  double ClockPpm = 0.0;                     // -10000 .. 10000
  const TPicture* Picture = nullptr;         // image content; null: the built-in scene
  const TPicture* PictureB = nullptr;        // NOAA's channel B picture, with Picture
  TChannelB ChannelB = TChannelB::InfraRed;  // NOAA's second image channel
  TAptThermalOptions Thermal;                // NOAA's telemetry and infrared temperatures
  // The signal rises from nothing over this many seconds at the start and sinks back over as
  // many at the end, as at a pass's acquisition and loss (0 .. half the duration); the noise
  // stays, its power set against the full signal.
  double FadeSeconds = 0.0;
  // The sub-carrier this many hertz off 2400 (-500 .. 500), as a receiver's tuning or a
  // resampled recording leaves it; the video timing stays.
  double CarrierOffsetHz = 0.0;
  // The signal is lost for DropoutSeconds from DropoutStart (both within the duration): a
  // fade behind a tree or a building. The noise stays.
  double DropoutStart = 0.0;
  double DropoutSeconds = 0.0;
};

// Throws std::invalid_argument, naming the option and its range, when an option is outside it.
void ValidateOptions(const TSynthOptions& options);
// Validates the options first.
TRecording Synthesise(const TSynthOptions& options);

}  // namespace pellmark::synth
