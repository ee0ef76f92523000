#pragma once
// Where each word of a NOAA APT picture looks on the Earth, and where a place on the Earth
// lies in the picture.
//
// The radiometer scans across the track: each channel field of a line holds 909 words at equal
// steps of scan angle from +55.4° (word 0, to the right of the satellite's ground track) to
// -55.4° (word 908, to its left), the scan plane holding the geodetic nadir and perpendicular
// to the ground track (the horizontal part of the Earth-fixed velocity). Equal angles make the
// words wider on the ground towards the field's edges. Line i is scanned at Start + i / 2 s.
// Word 454 looks straight down, so its ground point is the sub-satellite point.
//
// Lines and words are the picture as received: a southbound pass then shows north up and west
// on the left; a northbound one is turned by 180° for display (MapDrawing.hpp does that).
//
// The orbit reaches the geometry as a function of time giving the satellite's Earth-fixed
// position in km; it is sampled once a second over the pass and interpolated, so the orbit
// model is called a few hundred times however many points are placed.
#include <functional>
#include <optional>
#include <vector>

#include "maps/Earth.hpp"

namespace pellmark::maps {

inline constexpr int kFieldWords = 909;
inline constexpr double kHalfScanDeg = 55.4;
inline constexpr double kLinesPerSecond = 2.0;

// Seconds of Unix time (UTC) to Earth-fixed km.
using TPositionAt = std::function<TVec3(double)>;

// Positions once a second over [from, to], interpolated by cubic Hermite with central
// differences, which keeps the error of an orbit far below a metre.
class TTrack {
 public:
  TTrack(const TPositionAt& position, double from, double to);
  TVec3 Position(double t) const;
  TVec3 Velocity(double t) const;
  double From() const { return from_; }
  double To() const { return from_ + static_cast<double>(samples_.size() - 3); }

 private:
  double from_;
  std::vector<TVec3> samples_;  // at from_ - 1, from_, ..., to + 1
};

struct TPixel {
  double Line = 0;
  double Word = 0;
};

// The scan angle of a word (its centre), in degrees, positive to the right of the track.
double ScanAngle(double word);
double WordAtAngle(double angle_deg);

class TAptGeometry {
 public:
  // Lines [0, lines) from start; places are found up to `margin` lines beyond either end.
  TAptGeometry(const TPositionAt& position, double start, double lines, double margin = 240);

  double Start() const { return start_; }
  double Lines() const { return lines_; }
  double LineTime(double line) const { return start_ + line / kLinesPerSecond; }

  TGeodetic SubSatellite(double line) const;
  // The ground point of a word; nothing when its look misses the Earth.
  std::optional<TLonLat> Forward(double line, double word) const;
  // Forward for words first, first + step, ... of one line (one orbit lookup for the row).
  std::vector<std::optional<TLonLat>> ForwardRow(double line, double first, double step, int count) const;
  // The line and word that see a place on the ground, words up to a field beyond the edges;
  // nothing when the place is out of sight or outside the lines and margin.
  std::optional<TPixel> Inverse(double lat, double lon) const;

 private:
  struct TFrame {
    TVec3 Position, Nadir, Along, Right;
  };
  TFrame FrameAt(double t) const;

  double start_, lines_, margin_;
  TTrack track_;
  // Every kCoarseSeconds over the covered time: frames to bracket the line of a place and
  // the sub-satellite directions to turn away places far from the track at once.
  std::vector<TFrame> coarse_;
  std::vector<TVec3> coarse_down_;
};

}  // namespace pellmark::maps
