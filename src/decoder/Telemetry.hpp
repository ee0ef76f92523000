#pragma once
// The telemetry frame of an APT picture (2080 columns), read over the whole pass.
//
// Each field's 45-word telemetry column steps through a frame of 16 wedges of 8 lines (128
// lines, 64 seconds): wedges 1 .. 8 at 1/8 .. 8/8 of full modulation, wedge 9 at zero, the
// four blackbody thermometers in 10 .. 13, the patch temperature in 14, the back scan (the
// radiometer's view of its internal blackbody) in 15, and in 16 the channel identification,
// which repeats the level of wedge 1, 2, 3, 4, 5 or 6 for channel 1, 2, 3A, 4, 5 or 3B.
// (NOAA KLM User's Guide, section 4.2, the APT video line and telemetry frame formats.)
//
// The frame phase comes from the wedges themselves: the telemetry of both fields, folded over
// 128 lines at each of the 128 phases, must match the staircase of wedges 1 .. 9 (correlation
// at least 0.98) at the phase taken. Each wedge of each whole frame is the mean of its six
// central lines over the column's central words; a wedge's value is the mean over frames
// after dropping frames farther than three robust deviations from their median (a burst of
// noise, a lost line), so one bad frame moves nothing. Wedges 1 .. 14, which both fields carry
// alike, take the mean of both fields.
//
// Values are amplitudes in the picture's units: each mean envelope with the noise floor's share
// taken out (NoiseFloor.hpp), the floor measured on the brighter of the two space strips, so a
// wedge or a space strip reads the same in noise as in a clean recording. Wedges 8 (white) and 9
// (black) then hold the ends of the straight line through the staircase of wedges 1 .. 9, each
// wedge weighted by how well noise lets its amplitude be read: a dark wedge in deep noise is a
// poor measure on its own. The 10-bit count of an amplitude v is AptCount(255 (v - wedge 9) /
// (wedge 8 - wedge 9)): see Count.
#include <array>
#include <optional>

#include "decoder/Calibration.hpp"
#include "decoder/LinePicture.hpp"

namespace pellmark::decoder {

inline constexpr int kTelemetryWedges = 16;

struct TTelemetryField {
  std::array<double, kTelemetryWedges> Wedges{};  // wedge n at index n - 1
  std::array<int, kTelemetryWedges> Frames{};     // frames each value was taken from
  // Space: the mean over lines of the field's space strip, lines far from the median (the
  // minute marks) left out.
  double Space = 0;
  int IdentityWedge = 0;  // the wedge 1 .. 8 that wedge 16 matches; 0 when none does
  TAvhrrChannel Channel = TAvhrrChannel::Unknown;

  // The 10-bit count of an amplitude, from wedges 9 (count 0) and 8 (count 1020).
  double Count(double level) const { return AptCount(255.0 * (level - Wedges[8]) / (Wedges[7] - Wedges[8])); }
  double WedgeCount(int wedge) const { return Count(Wedges[static_cast<size_t>(wedge - 1)]); }
};

struct TTelemetry {
  int Phase = 0;  // the first line of a frame's wedge 1, 0 .. 127
  double Correlation = 0;
  int WholeFrames = 0;
  double Noise = 0;  // Sigma of the envelope's noise (NoiseFloor.hpp)
  TTelemetryField A, B;
};

// Nothing when the picture is shorter than a frame or no phase matches the staircase.
std::optional<TTelemetry> ReadTelemetry(const TLinePicture& picture);
// From the lines [first, last) alone: a pass's faded ends, read at a lower level than the rest,
// would pull the wedges and the space count with them. Phase stays a line of the picture.
std::optional<TTelemetry> ReadTelemetry(const TLinePicture& picture, size_t first, size_t last);

// The channel that a wedge 1 .. 8 names in wedge 16 (Unknown for 7, 8 or 0).
TAvhrrChannel ChannelOfIdentityWedge(int wedge);

}  // namespace pellmark::decoder
