#pragma once
// When the MSU-MR lines of a pass were scanned, from the image packets' own time stamps, so a
// picture is placed on its orbit without matching it against the Earth.
//
// A stamp holds the milliseconds of the day by the satellite's clock, which keeps Moscow time
// (UTC + 3 h); its day field is not to be trusted, so the date is the one that puts the pass
// nearest the recording's start as its name gives it (any time within half a day of the pass).
// The stamp of a line is its first row's; the line rate is measured from the stamps over the
// pass when they agree with the instrument's to within a few per cent (a clock that steps, or
// stamps that lie, leave the nominal rate), and stamps more than a couple of seconds off the
// others' line are left out.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "lrpt/ChannelAssembler.hpp"

namespace pellmark::lrpt {

inline constexpr double kOnboardClockAheadOfUtc = 3 * 3600.0;
// The instrument's nominal scan period: a row every 0.1536 s.
inline constexpr double kSecondsPerRow = 0.1536;

struct TScanTiming {
  double Start = 0;  // Unix seconds (UTC) of the picture's row 0
  double SecondsPerRow = kSecondsPerRow;
  size_t StampedLines = 0;  // lines whose stamps agreed
};

// Nothing when no line of the pass has a time stamp.
std::optional<TScanTiming> ScanTiming(const TChannelAssembler& channels, double recording_start);

// The stamp (milliseconds of the day by the satellite's clock) of a scan at a Unix time: what
// the synthesiser writes, and the inverse of the rule above.
uint32_t StampMilliseconds(double unix_seconds);

}  // namespace pellmark::lrpt
