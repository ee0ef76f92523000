#include "orbit/Sgp4.hpp"

#include <cmath>

#include "orbit/Frames.hpp"
#include "orbit/Wgs72.hpp"

namespace pellmark::orbit {

using namespace wgs72;

namespace {

constexpr double kDegToRad = kPi / 180.0;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kTwoThirds = 2.0 / 3.0;
// Guard for a divide by zero at an inclination of exactly 180 degrees.
constexpr double kTemp4 = 1.5e-12;

}  // namespace

std::string Sgp4StatusText(TSgp4Status status) {
  switch (status) {
    case TSgp4Status::Ok:
      return "ok";
    case TSgp4Status::EccentricityOutOfRange:
      return "the mean eccentricity left 0 to 1";
    case TSgp4Status::NegativeMeanMotion:
      return "the mean motion fell to zero";
    case TSgp4Status::PerturbedEccentricityOutOfRange:
      return "the perturbed eccentricity left 0 to 1";
    case TSgp4Status::NegativeSemiLatusRectum:
      return "the semi-latus rectum became negative";
    case TSgp4Status::Decayed:
      return "the orbit has decayed";
  }
  return "unknown model error";
}

TSgp4::TSgp4(const TElementSet& elements) : elements_(elements) {
  // Elements in the model's units: radians and radians per minute.
  const double rev_per_day_to_rad_per_min = kTwoPi / kMinutesPerDay;
  const double no_kozai = elements.MeanMotion * rev_per_day_to_rad_per_min;
  ecco_ = elements.Eccentricity;
  inclo_ = elements.InclinationDeg * kDegToRad;
  nodeo_ = elements.RaanDeg * kDegToRad;
  argpo_ = elements.ArgPerigeeDeg * kDegToRad;
  mo_ = elements.MeanAnomalyDeg * kDegToRad;
  bstar_ = elements.BStar;
  const std::string who = "element set of " + elements.Name + ": ";
  if (ecco_ < 0 || ecco_ >= 1)
    throw TSgp4Error(TSgp4Status::EccentricityOutOfRange, who + "eccentricity outside 0 to 1");
  if (no_kozai <= 0) throw TSgp4Error(TSgp4Status::NegativeMeanMotion, who + "mean motion not above 0");

  // Days since 1949 December 31 00:00 UT, the model's epoch scale.
  const double epoch = elements.Epoch.JulianDate() - 2433281.5;

  // --- initl: recover the original mean motion (undo Kozai's) and the shape terms.
  const double eccsq = ecco_ * ecco_;
  const double omeosq = 1.0 - eccsq;
  const double rteosq = std::sqrt(omeosq);
  const double cosio = std::cos(inclo_);
  const double cosio2 = cosio * cosio;
  const double ak = std::pow(kXke / no_kozai, kTwoThirds);
  const double d1 = 0.75 * kJ2 * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
  double del = d1 / (ak * ak);
  const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
  del = d1 / (adel * adel);
  no_ = no_kozai / (1.0 + del);
  const double ao = std::pow(kXke / no_, kTwoThirds);
  const double sinio = std::sin(inclo_);
  const double po = ao * omeosq;
  const double con42 = 1.0 - 5.0 * cosio2;
  con41_ = -con42 - cosio2 - cosio2;
  const double posq = po * po;
  const double rp = ao * (1.0 - ecco_);
  gsto_ = GreenwichSiderealAngle(elements.Epoch);

  // --- sgp4init proper.
  const double ss = 78.0 / kRadiusKm + 1.0;
  const double qzms2ttemp = (120.0 - 78.0) / kRadiusKm;
  const double qzms2t = qzms2ttemp * qzms2ttemp * qzms2ttemp * qzms2ttemp;

  simple_ = rp < (220.0 / kRadiusKm + 1.0);
  double sfour = ss;
  double qzms24 = qzms2t;
  const double perigee = (rp - 1.0) * kRadiusKm;
  // Below 156 km perigee the atmosphere's reference height s is lowered.
  if (perigee < 156.0) {
    sfour = perigee - 78.0;
    if (perigee < 98.0) sfour = 20.0;
    const double qzms24temp = (120.0 - sfour) / kRadiusKm;
    qzms24 = qzms24temp * qzms24temp * qzms24temp * qzms24temp;
    sfour = sfour / kRadiusKm + 1.0;
  }
  const double pinvsq = 1.0 / posq;
  const double tsi = 1.0 / (ao - sfour);
  eta_ = ao * ecco_ * tsi;
  const double etasq = eta_ * eta_;
  const double eeta = ecco_ * eta_;
  const double psisq = std::fabs(1.0 - etasq);
  const double coef = qzms24 * std::pow(tsi, 4.0);
  const double coef1 = coef / std::pow(psisq, 3.5);
  const double cc2 = coef1 * no_ *
                     (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                      0.375 * kJ2 * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
  cc1_ = bstar_ * cc2;
  double cc3 = 0.0;
  if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * kJ3OverJ2 * no_ * sinio / ecco_;
  x1mth2_ = 1.0 - cosio2;
  cc4_ = 2.0 * no_ * coef1 * ao * omeosq *
         (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
          kJ2 * tsi / (ao * psisq) *
              (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
               0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
  cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
  const double cosio4 = cosio2 * cosio2;
  const double temp1 = 1.5 * kJ2 * pinvsq * no_;
  const double temp2 = 0.5 * temp1 * kJ2 * pinvsq;
  const double temp3 = -0.46875 * kJ4 * pinvsq * pinvsq * no_;
  mdot_ =
      no_ + 0.5 * temp1 * rteosq * con41_ + 0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
  argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
             temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
  const double xhdot1 = -temp1 * cosio;
  nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) * cosio;
  const double xpidot = argpdot_ + nodedot_;
  omgcof_ = bstar_ * cc3 * std::cos(argpo_);
  xmcof_ = 0.0;
  if (ecco_ > 1.0e-4) xmcof_ = -kTwoThirds * coef * bstar_ / eeta;
  nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
  t2cof_ = 1.5 * cc1_;
  if (std::fabs(cosio + 1.0) > 1.5e-12)
    xlcof_ = -0.25 * kJ3OverJ2 * sinio * (3.0 + 5.0 * cosio) / (1.0 + cosio);
  else
    xlcof_ = -0.25 * kJ3OverJ2 * sinio * (3.0 + 5.0 * cosio) / kTemp4;
  aycof_ = -0.5 * kJ3OverJ2 * sinio;
  const double delmotemp = 1.0 + eta_ * std::cos(mo_);
  delmo_ = delmotemp * delmotemp * delmotemp;
  sinmao_ = std::sin(mo_);
  x7thm1_ = 7.0 * cosio2 - 1.0;

  // Periods of 225 minutes and more feel the Moon, the Sun and the Earth's resonances.
  if (kTwoPi / no_ >= 225.0) {
    deep_ = true;
    simple_ = true;
    InitDeepSpace(epoch, xpidot, eccsq);
  }

  if (!simple_) {
    const double cc1sq = cc1_ * cc1_;
    d2_ = 4.0 * ao * tsi * cc1sq;
    const double temp = d2_ * tsi * cc1_ / 3.0;
    d3_ = (17.0 * ao + sfour) * temp;
    d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
    t3cof_ = d2_ + 2.0 * cc1sq;
    t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
    t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ + 15.0 * cc1sq * (2.0 * d2_ + cc1sq));
  }

  // The epoch itself must propagate, or the set is of no use.
  const TSgp4Result first = Propagate(0.0);
  if (!first.Ok() && first.Status != TSgp4Status::Decayed)
    throw TSgp4Error(first.Status, who + Sgp4StatusText(first.Status) + " at the epoch");
}

TSgp4Result TSgp4::PropagateTo(TUtcTime time) const {
  return Propagate(time.SecondsSince(elements_.Epoch) / 60.0);
}

TSgp4Result TSgp4::Propagate(double t) const {
  TSgp4Result result;
  const double vkmpersec = kRadiusKm * kXke / 60.0;

  // Secular effects of gravity and drag.
  const double xmdf = mo_ + mdot_ * t;
  const double argpdf = argpo_ + argpdot_ * t;
  const double nodedf = nodeo_ + nodedot_ * t;
  double argpm = argpdf;
  double mm = xmdf;
  const double t2 = t * t;
  double nodem = nodedf + nodecf_ * t2;
  double tempa = 1.0 - cc1_ * t;
  double tempe = bstar_ * cc4_ * t;
  double templ = t2cof_ * t2;

  if (!simple_) {
    const double delomg = omgcof_ * t;
    const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
    const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
    const double temp = delomg + delm;
    mm = xmdf + temp;
    argpm = argpdf - temp;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
    tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
    templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
  }

  double nm = no_;
  double em = ecco_;
  double inclm = inclo_;
  if (deep_) DeepSecular(t, em, argpm, inclm, mm, nodem, nm);

  if (nm <= 0.0) {
    result.Status = TSgp4Status::NegativeMeanMotion;
    return result;
  }
  // Drag shrinks the orbit by tempa squared; once tempa has reached zero the satellite is
  // down, and the polynomial running on past it would raise the orbit from the dead.
  if (tempa <= 0.0) {
    result.Status = TSgp4Status::Decayed;
    return result;
  }
  const double am = std::pow(kXke / nm, kTwoThirds) * tempa * tempa;
  nm = kXke / std::pow(am, 1.5);
  em = em - tempe;
  if (em >= 1.0 || em < -0.001) {
    result.Status = TSgp4Status::EccentricityOutOfRange;
    return result;
  }
  // A floor that keeps the divisions below away from zero.
  if (em < 1.0e-6) em = 1.0e-6;
  mm = mm + no_ * templ;
  double xlm = mm + argpm + nodem;
  nodem = std::fmod(nodem, kTwoPi);
  argpm = std::fmod(argpm, kTwoPi);
  xlm = std::fmod(xlm, kTwoPi);
  mm = std::fmod(xlm - argpm - nodem, kTwoPi);

  const double sinim = std::sin(inclm);
  const double cosim = std::cos(inclm);

  // Lunar-solar periodics.
  double ep = em;
  double xincp = inclm;
  double argpp = argpm;
  double nodep = nodem;
  double mp = mm;
  double sinip = sinim;
  double cosip = cosim;
  double aycof = aycof_, xlcof = xlcof_, con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
  if (deep_) {
    DeepPeriodic(t, ep, xincp, nodep, argpp, mp);
    if (xincp < 0.0) {
      xincp = -xincp;
      nodep = nodep + kPi;
      argpp = argpp - kPi;
    }
    if (ep < 0.0 || ep > 1.0) {
      result.Status = TSgp4Status::PerturbedEccentricityOutOfRange;
      return result;
    }
    sinip = std::sin(xincp);
    cosip = std::cos(xincp);
    aycof = -0.5 * kJ3OverJ2 * sinip;
    if (std::fabs(cosip + 1.0) > 1.5e-12)
      xlcof = -0.25 * kJ3OverJ2 * sinip * (3.0 + 5.0 * cosip) / (1.0 + cosip);
    else
      xlcof = -0.25 * kJ3OverJ2 * sinip * (3.0 + 5.0 * cosip) / kTemp4;
  }

  // Long-period periodics.
  const double axnl = ep * std::cos(argpp);
  double temp = 1.0 / (am * (1.0 - ep * ep));
  const double aynl = ep * std::sin(argpp) + temp * aycof;
  const double xl = mp + argpp + nodep + temp * xlcof * axnl;

  // Kepler's equation, with the corrections limited so that a near-parabolic orbit converges.
  const double u = std::fmod(xl - nodep, kTwoPi);
  double eo1 = u;
  double tem5 = 9999.9;
  double sineo1 = 0, coseo1 = 0;
  for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
    sineo1 = std::sin(eo1);
    coseo1 = std::cos(eo1);
    tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
    tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
    if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
    eo1 = eo1 + tem5;
  }

  // Short-period preliminaries.
  const double ecose = axnl * coseo1 + aynl * sineo1;
  const double esine = axnl * sineo1 - aynl * coseo1;
  const double el2 = axnl * axnl + aynl * aynl;
  const double pl = am * (1.0 - el2);
  if (pl < 0.0) {
    result.Status = TSgp4Status::NegativeSemiLatusRectum;
    return result;
  }
  const double rl = am * (1.0 - ecose);
  const double rdotl = std::sqrt(am) * esine / rl;
  const double rvdotl = std::sqrt(pl) / rl;
  const double betal = std::sqrt(1.0 - el2);
  temp = esine / (1.0 + betal);
  const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
  const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
  double su = std::atan2(sinu, cosu);
  const double sin2u = (cosu + cosu) * sinu;
  const double cos2u = 1.0 - 2.0 * sinu * sinu;
  temp = 1.0 / pl;
  const double temp1 = 0.5 * kJ2 * temp;
  const double temp2 = temp1 * temp;

  if (deep_) {
    const double cosisq = cosip * cosip;
    con41 = 3.0 * cosisq - 1.0;
    x1mth2 = 1.0 - cosisq;
    x7thm1 = 7.0 * cosisq - 1.0;
  }
  const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
  su = su - 0.25 * temp2 * x7thm1 * sin2u;
  const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
  const double xinc = xincp + 1.5 * temp2 * cosip * sinip * cos2u;
  const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / kXke;
  const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / kXke;

  // Orientation vectors.
  const double sinsu = std::sin(su);
  const double cossu = std::cos(su);
  const double snod = std::sin(xnode);
  const double cnod = std::cos(xnode);
  const double sini = std::sin(xinc);
  const double cosi = std::cos(xinc);
  const double xmx = -snod * cosi;
  const double xmy = cnod * cosi;
  const double ux = xmx * sinsu + cnod * cossu;
  const double uy = xmy * sinsu + snod * cossu;
  const double uz = sini * sinsu;
  const double vx = xmx * cossu - cnod * sinsu;
  const double vy = xmy * cossu - snod * sinsu;
  const double vz = sini * cossu;

  result.State.Position = {mrt * ux * kRadiusKm, mrt * uy * kRadiusKm, mrt * uz * kRadiusKm};
  result.State.Velocity = {(mvt * ux + rvdot * vx) * vkmpersec, (mvt * uy + rvdot * vy) * vkmpersec,
                           (mvt * uz + rvdot * vz) * vkmpersec};
  if (mrt < 1.0) result.Status = TSgp4Status::Decayed;
  return result;
}

}  // namespace pellmark::orbit
