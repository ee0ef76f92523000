#include "maps/ScanGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace pellmark::maps {

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kCoarseSeconds = 10.0;
// The swath reaches about 14° of arc from the track; a place further from every coarse
// sub-satellite point than this cannot be in sight.
const double kNearCos = std::cos(25.0 * kRad);

}  // namespace

TTrack::TTrack(const TPositionAt& position, double from, double to) : from_(from) {
  if (!(to >= from) || to - from > 86400 * 2) throw std::invalid_argument("track: bad time span");
  const auto seconds = static_cast<int>(std::ceil(to - from));
  samples_.reserve(static_cast<size_t>(seconds) + 3);
  for (int i = -1; i <= seconds + 1; ++i) samples_.push_back(position(from + i));
}

TVec3 TTrack::Position(double t) const {
  const double u = std::clamp(t - from_, 0.0, To() - from_);
  const auto i = std::min(static_cast<size_t>(u), samples_.size() - 4);
  const double s = u - static_cast<double>(i);
  const TVec3& p0 = samples_[i + 1];
  const TVec3& p1 = samples_[i + 2];
  const TVec3 m0 = (samples_[i + 2] - samples_[i]) * 0.5;
  const TVec3 m1 = (samples_[i + 3] - samples_[i + 1]) * 0.5;
  const double s2 = s * s, s3 = s2 * s;
  return p0 * (2 * s3 - 3 * s2 + 1) + m0 * (s3 - 2 * s2 + s) + p1 * (-2 * s3 + 3 * s2) + m1 * (s3 - s2);
}

TVec3 TTrack::Velocity(double t) const {
  const double u = std::clamp(t - from_, 0.0, To() - from_);
  const auto i = std::min(static_cast<size_t>(u), samples_.size() - 4);
  const double s = u - static_cast<double>(i);
  const TVec3& p0 = samples_[i + 1];
  const TVec3& p1 = samples_[i + 2];
  const TVec3 m0 = (samples_[i + 2] - samples_[i]) * 0.5;
  const TVec3 m1 = (samples_[i + 3] - samples_[i + 1]) * 0.5;
  const double s2 = s * s;
  return p0 * (6 * s2 - 6 * s) + m0 * (3 * s2 - 4 * s + 1) + p1 * (-6 * s2 + 6 * s) + m1 * (3 * s2 - 2 * s);
}

double ScanAngle(double word) { return kAvhrrApt.ScanAngle(word); }
double WordAtAngle(double angle_deg) { return kAvhrrApt.WordAtAngle(angle_deg); }

namespace {

double LinePeriod(const TScanner& scanner, double seconds_per_line) {
  const double period = seconds_per_line != 0 ? seconds_per_line : 1.0 / scanner.LinesPerSecond;
  if (!(period > 0) || !std::isfinite(period) || scanner.Words <= 0)
    throw std::invalid_argument("geometry: bad line rate");
  return period;
}

}  // namespace

TScanGeometry::TScanGeometry(const TScanner& scanner, const TPositionAt& position, double start, double lines,
                             double margin, double seconds_per_line)
    : scanner_(scanner),
      start_(start),
      lines_(lines),
      margin_(margin),
      seconds_per_line_(LinePeriod(scanner, seconds_per_line)),
      track_(position, start - margin * seconds_per_line_ - kCoarseSeconds,
             start + (lines + margin) * seconds_per_line_ + kCoarseSeconds) {
  if (!(lines >= 0) || !(margin >= 0)) throw std::invalid_argument("geometry: bad line count");
  for (double t = track_.From(); t <= track_.To(); t += kCoarseSeconds) {
    coarse_.push_back(FrameAt(t));
    coarse_down_.push_back(Unit(coarse_.back().Position));
  }
}

TScanGeometry::TFrame TScanGeometry::FrameAt(double t) const {
  TFrame f;
  f.Position = track_.Position(t);
  const TGeodetic g = Geodetic(f.Position);
  f.Nadir = Up(g.Lat, g.Lon) * -1.0;
  const TVec3 v = track_.Velocity(t);
  f.Along = Unit(v - f.Nadir * Dot(v, f.Nadir));
  f.Right = Cross(f.Nadir, f.Along);
  return f;
}

TGeodetic TScanGeometry::SubSatellite(double line) const {
  const TGeodetic g = Geodetic(track_.Position(LineTime(line)));
  return {g.Lat, g.Lon, 0};
}

std::optional<TLonLat> TScanGeometry::Forward(double line, double word) const {
  const TFrame f = FrameAt(LineTime(line));
  const double a = scanner_.ScanAngle(word) * kRad;
  TVec3 hit;
  if (!HitEarth(f.Position, f.Nadir * std::cos(a) + f.Right * std::sin(a), hit)) return std::nullopt;
  const TGeodetic g = Geodetic(hit);
  return TLonLat{g.Lon, g.Lat};
}

std::vector<std::optional<TLonLat>> TScanGeometry::ForwardRow(double line, double first, double step,
                                                              int count) const {
  const TFrame f = FrameAt(LineTime(line));
  std::vector<std::optional<TLonLat>> out(static_cast<size_t>(std::max(0, count)));
  for (int k = 0; k < count; ++k) {
    const double a = scanner_.ScanAngle(first + k * step) * kRad;
    TVec3 hit;
    if (!HitEarth(f.Position, f.Nadir * std::cos(a) + f.Right * std::sin(a), hit)) continue;
    const TGeodetic g = Geodetic(hit);
    out[static_cast<size_t>(k)] = TLonLat{g.Lon, g.Lat};
  }
  return out;
}

std::optional<TPixel> TScanGeometry::Inverse(double lat, double lon) const {
  const TVec3 x = EarthFixed(lat, lon);
  const TVec3 up = Up(lat, lon);
  const TVec3 down = Unit(x);
  const double first = track_.From(), last = track_.To();
  // How far ahead of the scan plane the place lies at time t: positive before the line that
  // sees it, negative after.
  const auto ahead = [&](double t) {
    const TFrame f = FrameAt(t);
    return Dot(x - f.Position, f.Along);
  };
  for (size_t k = 0; k + 1 < coarse_.size(); ++k) {
    if (std::max(Dot(down, coarse_down_[k]), Dot(down, coarse_down_[k + 1])) < kNearCos) continue;
    const double fa = Dot(x - coarse_[k].Position, coarse_[k].Along);
    const double fb = Dot(x - coarse_[k + 1].Position, coarse_[k + 1].Along);
    if (!(fa >= 0 && fb < 0)) continue;
    // Regula falsi with the Illinois step: the bracket always holds the root.
    double ta = first + static_cast<double>(k) * kCoarseSeconds, tb = ta + kCoarseSeconds;
    double ya = fa, yb = fb, t = ta;
    int side = 0;
    for (int i = 0; i < 40; ++i) {
      t = (ta * yb - tb * ya) / (yb - ya);
      const double y = ahead(t);
      if (std::fabs(y) < 1e-5 || tb - ta < 1e-7) break;
      if ((y >= 0) == (ya >= 0)) {
        ta = t;
        ya = y;
        if (side == -1) yb *= 0.5;
        side = -1;
      } else {
        tb = t;
        yb = y;
        if (side == 1) ya *= 0.5;
        side = 1;
      }
    }
    t = std::min(std::max(t, first), last);
    const TFrame f = FrameAt(t);
    const TVec3 look = x - f.Position;
    const double depth = Dot(look, f.Nadir);
    if (depth <= 0 || Dot(look, up) >= 0) continue;  // above the horizon, or the far side
    const double angle = std::atan2(Dot(look, f.Right), depth) / kRad;
    const double word = scanner_.WordAtAngle(angle);
    const double line = (t - start_) / seconds_per_line_;
    const double words = scanner_.Words;
    if (word < -words || word > 2.0 * words || line < -margin_ || line > lines_ + margin_) continue;
    return TPixel{line, word};
  }
  return std::nullopt;
}

}  // namespace pellmark::maps
