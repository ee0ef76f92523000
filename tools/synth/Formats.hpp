#pragma once
// The line formats of the transmissions: one line of video (0 = black .. 1 = white) on a grid
// of GridPoints equally spaced points, grid point k standing for the time (k + 0.5)·LinePeriod/
// GridPoints after the line's start. Floor is the carrier amplitude that black leaves.
//
// Layouts, with t the time since the line's start:
// - NOAA APT: 2080 words a line, 4160 words a second, so 2 lines/s: sync A (39 words: 4 black,
//   seven 1040 Hz cycles of 2 white and 2 black words, 7 black), space A (47, black: deep
//   space in the visible), image A (909, visible), telemetry A (45), sync B (39 words: 4
//   black, seven 832 Hz pulses of 3 white and 2 black words), space B (47, white: cold space
//   in the infrared), image B (909, infrared), telemetry B (45). Every minute (120 lines) both
//   space strips show two black then two white lines. Telemetry: 16 wedges of 8 lines each
//   (a 128-line frame): wedges 1-8 at 1/8 .. 8/8 of full scale, 9 the zero-modulation
//   reference, 10-13 the blackbody thermometers, 14 the patch temperature, 15 the back scan,
//   16 the channel's identity (the level of wedge 2 for visible channel A, or whichever
//   channel AptThermal names for A, of wedge 4, 5 or 6 for infrared channel 4, 5 or 3B in B). The
//   thermometers, B's back scan, space B and the infrared image B come from temperatures through the
//   calibration (AptThermal.hpp). Black leaves 7 % of the white carrier (the link's 87 % modulation depth).
// - Meteor: 2 lines/s. A burst of fourteen 256 Hz pulses (white for the first half of each
//   cycle, black for the second; 54.7 ms), then a grey staircase of 8 steps of 1/256 s
//   falling from 7/8 of white to black, then the image (1024 pixels).
// - Resurs: as Meteor, but the staircase closes the line, ending as the next burst begins:
//   burst, image, staircase.
// - Okean (piano key): 4 lines/s; a 1200 Hz burst of 60 cycles (50 ms) of full-depth sine
//   modulation from black, 5 ms of black, the image (800 pixels).
// - Okean-O: 4 lines/s; 100 cycles of 1200 Hz (83 ms) around mid-grey whose phase reverses
//   every 25 cycles (the first and last stretches 12.5), 5 ms of black, the image.
// - Meteosat: 4 lines/s; a burst of 21 cycles of 840 Hz (25 ms) of full-depth sine
//   modulation, 5 ms of black, the image (infrared).
// - Sich: 4 lines/s; a black sync pulse of 20 ms, a white marker of 10 ms, the image.
// - WEFAX: 240 lines a minute (4 lines/s), as geostationary WEFAX sends; every line opens with
//   a white phasing mark of 5 % of the line, 12.5 ms of black margin, then the image.
// Apart from NOAA, black leaves no carrier.
#include <memory>

#include "synth/Scene.hpp"
#include "synth/SynthClass.hpp"

namespace pellmark::synth {

struct TLineLayout {
  double LinePeriod = 0.5;  // seconds
  int GridPoints = 0;
  float Floor = 0.0f;
  int ImageColumns = 0;  // the nominal width of the image field, which sets its aspect
  int SceneChannel = 0;  // the scene channel of the (first) image field
};

class TLineFormat {
 public:
  explicit TLineFormat(const TLineLayout& layout) : layout_(layout) {}
  virtual ~TLineFormat() = default;
  const TLineLayout& Layout() const { return layout_; }
  // Writes the video of line number `line` (from 0) to grid[0 .. GridPoints - 1].
  virtual void FillLine(int line, const TScene& scene, float* grid) = 0;

 private:
  TLineLayout layout_;
};

class TAptThermal;

// Every class but Noise has a format; Noise throws std::invalid_argument. NOAA needs
// `thermal`; `infrared_scene` says whether image B is the scene's temperatures (else image B
// is the scene's channel 1 as it is).
std::unique_ptr<TLineFormat> MakeLineFormat(TSynthClass c, const TAptThermal* thermal = nullptr,
                                            bool infrared_scene = true);

}  // namespace pellmark::synth
