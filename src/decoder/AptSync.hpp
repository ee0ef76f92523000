#pragma once
// Sync A of NOAA APT, found in the envelope at 4160 samples (words) a second.
//
// The detector is the correlation with sync A's seven 1040 Hz cycles (two words high, two
// low, after four low words); it is zero-mean, so the picture's brightness does not move it.
// Near its peak it follows a cosine of four words' period, so the phase of the correlation
// around the peak gives the sync's position to a fraction of a word.
#include <cstddef>
#include <string>
#include <vector>

#include "decoder/EnvelopeStore.hpp"
#include "decoder/LineTracker.hpp"

namespace pellmark::decoder {

// The correlation for a sync A starting at k; k + 32 <= the envelope's length.
float SyncACorrelation(const float* s, size_t k);

// Every line of the pass, its start being the first word of sync A. Throws EDecodeError
// naming `name` when the recording is too short or no line sync is found.
TLineTrack FindAptLines(TEnvelopeView envelope, const std::string& name);

}  // namespace pellmark::decoder
