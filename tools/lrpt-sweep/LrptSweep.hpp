#pragma once
// One point of the LRPT sensitivity sweep: the built-in scene sent through the whole downlink
// at one Es/N0 and seed, decoded by the library's receiving road as the samples are made
// (nothing but the pictures is held), and scored against a noiseless decode of the same
// scans. A line counts as decoded when all its channels' rows are exactly those of the
// noiseless decode: a single lost packet leaves a black stretch and the line does not count.
// Lines are matched by their time stamps, so lines lost at the start do not shift the rest.
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "lrpt/FrameDecoder.hpp"
#include "lrpt/LrptTransmitter.hpp"
#include "synth/LrptSynth.hpp"

namespace pellmark::lrptsweep {

// The rows of each line (all channels, one after the other) by the line's time stamp.
using TLineRows = std::map<uint32_t, std::vector<uint8_t>>;

struct TSweepResult {
  size_t lines_sent = 0;
  size_t lines_decoded = 0;
  lrpt::TFrameCounts frames;
};

class TLrptSweep {
 public:
  // `link` gives everything but the noise and its seed; the scene runs for `lines` scans.
  TLrptSweep(const lrpt::TTransmitterConfig& link, int lines);

  // Lines the noiseless decode gave: each of them should be there.
  size_t ReferenceLines() const { return reference_.size(); }
  TSweepResult Measure(std::optional<double> esn0_db, uint32_t seed) const;

 private:
  struct TRun {
    TLineRows lines;
    lrpt::TFrameCounts frames;
  };
  TRun Run(std::optional<double> esn0_db, uint32_t seed) const;

  lrpt::TTransmitterConfig link_;
  synth::TLrptPictures pictures_;
  TLineRows reference_;
};

}  // namespace pellmark::lrptsweep
