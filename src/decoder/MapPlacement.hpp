#pragma once
// Where along the track a decoded NOAA picture lies. A recording's name gives its start only
// to the minute, so the picture's land and sea are matched against the land mask projected
// from the orbit: every offset from -90 s to +90 s of the nominal start, in half-line steps
// (0.25 s), is tried, and the one whose mask correlates best with channel B (thermal infrared:
// land and sea differ there by day and by night, and cloud rarely covers everything) wins.
// Either sign of correlation counts, as land may be warmer or colder than the sea.
//
// The confidence says whether to believe it: the correlation at the best offset, and how far
// it stands above the best one more than 10 s away; a best offset at either end of the search
// is never trusted. A picture that is all sea, all land or all cloud has no contrast to match
// and gets a low confidence; one whose swath holds less than 3 % of land or of sea is not
// trusted however well it matches, as there is no coastline to fit.
//
// Cloud hides the ground and its own pattern matches the mask by chance, so pixels that are
// bright in both fields (white in the visible, cold in the infrared) are set aside when that
// gives a match to trust.
#include <functional>
#include <string>
#include <vector>

#include "maps/MapData.hpp"
#include "maps/ScanGeometry.hpp"

namespace pellmark::decoder {

inline constexpr double kSearchSeconds = 90.0;

struct TPlacement {
  double OffsetSeconds = 0;  // the first line's time minus the nominal start
  double Correlation = 0;    // |r| at that offset
  double NextBest = 0;       // best |r| more than 10 s away
  double LandShare = 0;      // of the pixels compared
  bool AtSearchEnd = false;  // a strong match, but at the first or the last offset tried
  bool Confident = false;
  double CloudShare = 0;  // of the pixels, set aside as cloud
  // The best match within the window asked for, and its |r| (0: nothing to match there).
  double WindowOffsetSeconds = 0;
  double WindowCorrelation = 0;
  std::string Text() const;
  // Why it is not to be trusted: that it lay at the end, that the swath is almost all land or
  // all sea, or "the land and sea match was weak".
  std::string Doubt() const;
};

// channel(line, out): the 909 words of one channel of `lines` decoded lines, in the order
// received (not turned), into out.
using TChannelRows = std::function<void(size_t line, float* out)>;

// Offsets of the first line from the nominal start, in seconds, within which a placement is
// also looked for on its own.
struct TOffsetWindow {
  double Earliest = -kSearchSeconds;
  double Latest = kSearchSeconds;
};

TPlacement PlacePicture(const maps::TLandMask& land, const maps::TPositionAt& position, double nominal_start,
                        size_t lines, const TChannelRows& channel_a, const TChannelRows& channel_b,
                        const TOffsetWindow& window = {});

}  // namespace pellmark::decoder
