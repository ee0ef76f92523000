#pragma once
// The noisy ends of a pass: the lines before the signal rose out of the noise (acquisition)
// and after it sank back (loss of signal), found from the strength of sync A on each line.
//
// A line's sync strength is the amplitude of sync A's 1040 Hz cycles at the line's start, and
// it follows the line's level: where the signal is still rising or already sinking, the whole
// line reads darker, which the calibrated products turn into bands of false warmth (a line at
// half the level shows a 3 degree sea at over 30). The amplitude is the magnitude of both
// quadratures of the cycles: the envelope's samples fall at a phase of the cycles that drifts
// along the pass (a sound card a few ppm off its rate), and a correlation with the pattern at
// whole words swings with that phase by up to 30 %.
//
// So the crop keeps only lines at the pass's own level: the reference is the median strength
// of the pass's middle half, and a line is good when the mean strength of the 33 lines around
// it (enough to smooth the noise of a weak pass) reaches 97 % of that: the calibrated
// temperatures then hold to a kelvin or so up to the first and last rows, and the level's own
// ripple on a clean pass (a percent or two) takes nothing. The kept lines run from the first good line to
// the last; on a pass that is good throughout nothing is cropped. Products are cropped, and
// their telemetry read from the kept lines; the main image is not.
#include <cstddef>
#include <vector>

#include "decoder/EnvelopeStore.hpp"
#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

struct TCrop {
  size_t First = 0;  // the first line kept
  size_t Last = 0;   // one past the last line kept
};

// Lines of sync strength, one per line of the track.
std::vector<float> SyncStrengths(TEnvelopeView envelope, const TLineTrack& track);

// Keeps at least one line (the strongest) even when nothing reaches the threshold.
TCrop FindCrop(const std::vector<float>& strengths);

}  // namespace pellmark::decoder
