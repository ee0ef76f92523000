#pragma once
// TSgp4: the SGP4/SDP4 orbit model of "Revisiting Spacetrack Report #3" (Vallado, Crawford,
// Hujsak and Kelso, 2006), near-Earth and deep-space, in its "improved" operation mode (the
// sidereal time of the epoch from the modern formula) with the WGS-72 constants the element
// sets are fitted with. Written from the published equations; it reproduces the authors'
// verification output to well under a metre.
//
// Positions and velocities are in the TEME frame (true equator, mean equinox of the epoch of
// each computation), in km and km/s. Times are minutes since the element set's epoch, either
// sign. The object holds only what the initialisation derived: Propagate is const, allocates
// nothing and may be called from several threads at once. (The deep-space resonance
// integrator is restarted from the epoch on every call; it steps 720 minutes at a time, so a
// propagation ten days away costs twenty steps.)
//
// Errors are the model's own codes: initialisation throws TSgp4Error for elements the model
// cannot take; Propagate returns a result whose Error says why there is no position.
#include <stdexcept>
#include <string>

#include "orbit/ElementSet.hpp"
#include "orbit/Vector3.hpp"

namespace pellmark::orbit {

enum class TSgp4Status {
  Ok = 0,
  // 1: the mean eccentricity left 0 <= e < 1 (the orbit is no longer elliptic).
  EccentricityOutOfRange = 1,
  // 2: the mean motion fell to 0 or below.
  NegativeMeanMotion = 2,
  // 3: the perturbed eccentricity of a deep-space orbit left 0..1.
  PerturbedEccentricityOutOfRange = 3,
  // 4: the semi-latus rectum became negative.
  NegativeSemiLatusRectum = 4,
  // 6: the satellite's radius fell below the Earth's: it has decayed.
  Decayed = 6,
};

// Plain words for the status, e.g. "the orbit has decayed".
std::string Sgp4StatusText(TSgp4Status status);

class TSgp4Error : public std::runtime_error {
 public:
  TSgp4Error(TSgp4Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
  TSgp4Status Status() const { return status_; }

 private:
  TSgp4Status status_;
};

struct TStateVector {
  TVector3 Position;  // km, TEME
  TVector3 Velocity;  // km/s, TEME
};

struct TSgp4Result {
  TSgp4Status Status = TSgp4Status::Ok;
  TStateVector State;  // valid only when Status is Ok
  bool Ok() const { return Status == TSgp4Status::Ok; }
};

class TSgp4 {
 public:
  // Throws TSgp4Error when the elements describe no orbit the model can propagate (an
  // eccentricity of 1 or more, a mean motion that is not positive, or a first position that
  // already fails).
  explicit TSgp4(const TElementSet& elements);

  TSgp4Result Propagate(double minutes_since_epoch) const;
  TSgp4Result PropagateTo(TUtcTime time) const;

  const TElementSet& Elements() const { return elements_; }
  // Whether the deep-space (SDP4) branch is used: orbital period of 225 minutes or more.
  bool DeepSpace() const { return deep_; }

 private:
  void InitDeepSpace(double epoch, double xpidot, double eccsq);
  // Secular and periodic deep-space terms of Propagate.
  void DeepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                   double& nm) const;
  void DeepPeriodic(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp) const;

  TElementSet elements_;
  bool deep_ = false;
  bool simple_ = false;  // the drag terms beyond the second order are left out

  // Mean elements at the epoch (radians, radians per minute).
  double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, no_ = 0, bstar_ = 0;
  double gsto_ = 0;  // Greenwich sidereal angle at the epoch

  // Near-Earth coefficients.
  double aycof_ = 0, con41_ = 0, cc1_ = 0, cc4_ = 0, cc5_ = 0, d2_ = 0, d3_ = 0, d4_ = 0, delmo_ = 0;
  double eta_ = 0, argpdot_ = 0, omgcof_ = 0, sinmao_ = 0, t2cof_ = 0, t3cof_ = 0, t4cof_ = 0, t5cof_ = 0;
  double x1mth2_ = 0, x7thm1_ = 0, mdot_ = 0, nodedot_ = 0, xlcof_ = 0, xmcof_ = 0, nodecf_ = 0;

  // Deep-space coefficients.
  int irez_ = 0;
  double d2201_ = 0, d2211_ = 0, d3210_ = 0, d3222_ = 0, d4410_ = 0, d4422_ = 0, d5220_ = 0, d5232_ = 0;
  double d5421_ = 0, d5433_ = 0, dedt_ = 0, del1_ = 0, del2_ = 0, del3_ = 0, didt_ = 0, dmdt_ = 0;
  double dnodt_ = 0, domdt_ = 0, e3_ = 0, ee2_ = 0, peo_ = 0, pgho_ = 0, pho_ = 0, pinco_ = 0, plo_ = 0;
  double se2_ = 0, se3_ = 0, sgh2_ = 0, sgh3_ = 0, sgh4_ = 0, sh2_ = 0, sh3_ = 0, si2_ = 0, si3_ = 0;
  double sl2_ = 0, sl3_ = 0, sl4_ = 0, xfact_ = 0, xgh2_ = 0, xgh3_ = 0, xgh4_ = 0, xh2_ = 0, xh3_ = 0;
  double xi2_ = 0, xi3_ = 0, xl2_ = 0, xl3_ = 0, xl4_ = 0, xlamo_ = 0, zmol_ = 0, zmos_ = 0;
};

}  // namespace pellmark::orbit
