#pragma once
// The Earth as a NOAA satellite would see it on a pass, for recordings whose map can be
// checked: for each line (2 a second from `start`) and each of the 909 words of a field (or the
// lines and words of another scanner: the MSU-MR's of a Meteor-M LRPT pass), the
// ground point from the scan geometry, painted land bright and sea dark from the land mask,
// with optional cloud drawn from a seed over latitude and longitude (so it stays put on the
// ground whatever the pass). Each word is the mean of 2 x 2 looks across its footprint, so
// coasts come out with the soft edge a radiometer gives them. With a cloud cover (0 .. 1) the
// same cloud field is cut at the level that puts that share of the pass's looks under cloud,
// so a test can ask for half a sky rather than whatever the seed happens to draw. Two pictures, one per
// channel: visible (sea 0.08, land 0.6, cloud 0.9) and infrared shown cold-bright (sea 0.3, land 0.75, cloud
// 0.95); looks that miss the Earth are black.
#include <cstdint>
#include <optional>

#include "maps/LandMask.hpp"
#include "maps/ScanGeometry.hpp"
#include "synth/Picture.hpp"

namespace pellmark::synth {

struct TEarthPictures {
  TPicture Visible;
  TPicture Infrared;
};

TEarthPictures RenderEarth(const maps::TLandMask& land, const maps::TPositionAt& position, double start,
                           int lines, std::optional<uint64_t> cloud_seed,
                           std::optional<double> cloud_cover = std::nullopt,
                           const maps::TScanner& scanner = maps::kAvhrrApt);

}  // namespace pellmark::synth
