#pragma once
// The noisy ends of a pass: the lines before the signal rose out of the noise (acquisition)
// and after it sank back (loss of signal), found from the strength of sync A on each line.
//
// A line's sync strength is sync A's correlation at the line's start. The reference is the
// median strength of the pass's middle half; a line is good when the mean strength of the
// nine lines around it reaches half of that. The kept lines run from the first good line to
// the last; on a pass that is good throughout nothing is cropped. Products are cropped, the
// main image is not.
#include <cstddef>
#include <vector>

#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

struct TCrop {
  size_t First = 0;  // the first line kept
  size_t Last = 0;   // one past the last line kept
};

// Lines of sync strength, one per line of the track.
std::vector<float> SyncStrengths(const std::vector<float>& envelope, const TLineTrack& track);

// Keeps at least one line (the strongest) even when nothing reaches the threshold.
TCrop FindCrop(const std::vector<float>& strengths);

}  // namespace pellmark::decoder
