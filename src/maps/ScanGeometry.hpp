#pragma once
// Where each word of a cross-track scanner's picture looks on the Earth, and where a place on
// the Earth lies in the picture.
//
// A radiometer of this kind scans across the track: each line holds its words at equal steps
// of scan angle from +half the scan (word 0, to the right of the satellite's ground track) to
// -half the scan (the last word, to its left), the scan plane holding the geodetic nadir and
// perpendicular to the ground track (the horizontal part of the Earth-fixed velocity). Equal
// angles make the words wider on the ground towards the line's edges. Lines follow at the
// scanner's steady rate from the start; the middle of a line looks straight down, so its
// ground point is the sub-satellite point.
//
// NOAA APT: each channel field of a line holds 909 AVHRR words over ±55.4°, two lines a second.
// Meteor-M LRPT: each MSU-MR line holds 1568 pixels over ±54.7°, the angle that spans the
// instrument's 2800 km swath from its 830 km orbit (a pixel of 1.01 km at nadir, the
// instrument's 1 km); a line every 0.1536 s, which lays its 1 km pixels edge to edge along a
// ground track run at 6.6 km/s.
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

// A scanner's lines: how many words each holds, the angle they span and how fast they follow.
struct TScanner {
  int Words = 0;
  double HalfScanDeg = 0;
  double LinesPerSecond = 0;

  // The scan angle of a word (its centre), in degrees, positive to the right of the track.
  constexpr double ScanAngle(double word) const { return HalfScanDeg - (word + 0.5) * WordDeg(); }
  constexpr double WordAtAngle(double angle_deg) const { return (HalfScanDeg - angle_deg) / WordDeg() - 0.5; }
  constexpr double WordDeg() const { return 2.0 * HalfScanDeg / Words; }
};

inline constexpr TScanner kAvhrrApt{909, 55.4, 2.0};
inline constexpr TScanner kMsuMrLrpt{1568, 54.7, 1.0 / 0.1536};

inline constexpr int kFieldWords = kAvhrrApt.Words;
inline constexpr double kHalfScanDeg = kAvhrrApt.HalfScanDeg;
inline constexpr double kLinesPerSecond = kAvhrrApt.LinesPerSecond;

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

// The scan angle of an APT word (its centre), in degrees, positive to the right of the track.
double ScanAngle(double word);
double WordAtAngle(double angle_deg);

class TScanGeometry {
 public:
  // Lines [0, lines) from start; places are found up to `margin` lines beyond either end.
  // `seconds_per_line` other than 0 replaces the scanner's nominal rate (a rate the
  // satellite's own clock measured).
  TScanGeometry(const TScanner& scanner, const TPositionAt& position, double start, double lines,
                double margin, double seconds_per_line = 0);

  const TScanner& Scanner() const { return scanner_; }
  int Words() const { return scanner_.Words; }
  double Start() const { return start_; }
  double Lines() const { return lines_; }
  double SecondsPerLine() const { return seconds_per_line_; }
  double LineTime(double line) const { return start_ + line * seconds_per_line_; }

  TGeodetic SubSatellite(double line) const;
  // The ground point of a word; nothing when its look misses the Earth.
  std::optional<TLonLat> Forward(double line, double word) const;
  // Forward for words first, first + step, ... of one line (one orbit lookup for the row).
  std::vector<std::optional<TLonLat>> ForwardRow(double line, double first, double step, int count) const;
  // The line and word that see a place on the ground, words up to a line's width beyond the edges;
  // nothing when the place is out of sight or outside the lines and margin.
  std::optional<TPixel> Inverse(double lat, double lon) const;

 private:
  struct TFrame {
    TVec3 Position, Nadir, Along, Right;
  };
  TFrame FrameAt(double t) const;

  TScanner scanner_;
  double start_, lines_, margin_, seconds_per_line_;
  TTrack track_;
  // Every kCoarseSeconds over the covered time: frames to bracket the line of a place and
  // the sub-satellite directions to turn away places far from the track at once.
  std::vector<TFrame> coarse_;
  std::vector<TVec3> coarse_down_;
};

// The NOAA APT picture's geometry, the one most of the program draws into.
class TAptGeometry : public TScanGeometry {
 public:
  TAptGeometry(const TPositionAt& position, double start, double lines, double margin = 240)
      : TScanGeometry(kAvhrrApt, position, start, lines, margin) {}
};

}  // namespace pellmark::maps
