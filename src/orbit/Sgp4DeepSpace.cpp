// The deep-space part of the model (SDP4): lunar-solar periodics and secular rates, and the
// resonances of 12-hour and 24-hour orbits integrated numerically.
#include <cmath>

#include "orbit/Sgp4.hpp"
#include "orbit/Wgs72.hpp"

namespace pellmark::orbit {

using namespace wgs72;

namespace {

// Solar and lunar mean motions and eccentricities.
constexpr double kZns = 1.19459e-5;
constexpr double kZes = 0.01675;
// Radians per minute, to match the model's time: 2 pi / 1.5835218e-4 is about 39679 minutes, or
// 27.55 days for the Moon. The Sun's rate gives 365.26 days in the same way.
constexpr double kZnl = 1.5835218e-4;
constexpr double kZel = 0.05490;
// The Earth's rotation in radians per minute (7.29211514668855e-5 rad/s).
constexpr double kRptim = 4.37526908801129966e-3;

// Lunar-solar terms computed once at the epoch (dscom of the report).
struct TCommon {
  double snodm, cnodm, sinim, cosim, sinomm, cosomm, day, em, emsq, gam, rtemsq, nm;
  // The loop in Common works in the s and z fields for both bodies. The ss and sz fields keep the
  // Sun's results, so at the end s and z hold the Moon's.
  double s1, s2, s3, s4, s5, s6, s7, ss1, ss2, ss3, ss4, ss5, ss6, ss7;
  double sz1, sz2, sz3, sz11, sz12, sz13, sz21, sz22, sz23, sz31, sz32, sz33;
  double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33;
};

// Works out where the Sun's and the Moon's orbits lie relative to the satellite's, then runs the
// same formulas for each body. epoch is in days since 1949 December 31 00:00 UT, tc in minutes
// after it, the angles in radians and np in radians per minute.
TCommon Common(double epoch, double ep, double argpp, double tc, double inclp, double nodep, double np) {
  constexpr double c1ss = 2.9864797e-6, c1l = 4.7968065e-7, zsinis = 0.39785416, zcosis = 0.91744867,
                   zcosgs = 0.1945905, zsings = -0.98088458;
  TCommon c{};
  c.nm = np;
  c.em = ep;
  c.snodm = std::sin(nodep);
  c.cnodm = std::cos(nodep);
  c.sinomm = std::sin(argpp);
  c.cosomm = std::cos(argpp);
  c.sinim = std::sin(inclp);
  c.cosim = std::cos(inclp);
  c.emsq = c.em * c.em;
  const double betasq = 1.0 - c.emsq;
  c.rtemsq = std::sqrt(betasq);

  // Moves the count of days to an earlier zero: 2433281.5 - 18261.5 puts day 0 at Julian date
  // 2415020.0, the origin of the linear formulas for the Moon and the Sun.
  c.day = epoch + 18261.5 + tc / 1440.0;
  // The Moon's node moves backwards by 9.2422029e-4 rad a day, a full turn in about 6798 days or
  // 18.6 years. The Moon's inclination to the equator changes with it, which is why it is computed
  // from ctem.
  const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * c.day, kTwoPi);
  const double stem = std::sin(xnodce);
  const double ctem = std::cos(xnodce);
  const double zcosil = 0.91375164 - 0.03568096 * ctem;
  // zcosil stays between 0.878 and 0.949, so zsinil is at least 0.31. The divisions by it are
  // therefore harmless, and zsinhl stays below 0.29, which keeps the next square root real.
  const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
  const double zsinhl = 0.089683511 * stem / zsinil;
  const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
  c.gam = 5.8351514 + 0.0019443680 * c.day;
  double zx = 0.39785416 * stem / zsinil;
  const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
  zx = std::atan2(zx, zy);
  zx = c.gam + zx - xnodce;
  const double zcosgl = std::cos(zx);
  const double zsingl = std::sin(zx);

  // The Sun first, then the Moon.
  double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis, zcosh = c.cnodm, zsinh = c.snodm;
  double cc = c1ss;
  const double xnoi = 1.0 / c.nm;
  // The first pass uses the Sun's angles set above. Its end saves the results and loads the Moon's
  // angles and strength for the second pass.
  for (int body = 1; body <= 2; ++body) {
    const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
    const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
    const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
    const double a8 = zsing * zsini;
    const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
    const double a10 = zcosg * zsini;
    const double a2 = c.cosim * a7 + c.sinim * a8;
    const double a4 = c.cosim * a9 + c.sinim * a10;
    const double a5 = -c.sinim * a7 + c.cosim * a8;
    const double a6 = -c.sinim * a9 + c.cosim * a10;

    const double x1 = a1 * c.cosomm + a2 * c.sinomm;
    const double x2 = a3 * c.cosomm + a4 * c.sinomm;
    const double x3 = -a1 * c.sinomm + a2 * c.cosomm;
    const double x4 = -a3 * c.sinomm + a4 * c.cosomm;
    const double x5 = a5 * c.sinomm;
    const double x6 = a6 * c.sinomm;
    const double x7 = a5 * c.cosomm;
    const double x8 = a6 * c.cosomm;

    c.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
    c.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
    c.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
    c.z1 = 3.0 * (a1 * a1 + a2 * a2) + c.z31 * c.emsq;
    c.z2 = 6.0 * (a1 * a3 + a2 * a4) + c.z32 * c.emsq;
    c.z3 = 3.0 * (a3 * a3 + a4 * a4) + c.z33 * c.emsq;
    c.z11 = -6.0 * a1 * a5 + c.emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
    c.z12 = -6.0 * (a1 * a6 + a3 * a5) + c.emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
    c.z13 = -6.0 * a3 * a6 + c.emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
    c.z21 = 6.0 * a2 * a5 + c.emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
    c.z22 = 6.0 * (a4 * a5 + a2 * a6) + c.emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
    c.z23 = 6.0 * a4 * a6 + c.emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
    // Completes z1 to z3, which until now held only half of their first part. With betasq = 1 -
    // emsq, z31 enters z1 with the weight 2 emsq + betasq = 1 + emsq. z31 to z33 must be ready
    // before this.
    c.z1 = c.z1 + c.z1 + betasq * c.z31;
    c.z2 = c.z2 + c.z2 + betasq * c.z32;
    c.z3 = c.z3 + c.z3 + betasq * c.z33;
    // The order matters: s2 and s4 are built from s3, and s1 from s4. s1 is proportional to the
    // eccentricity and vanishes for a circular orbit.
    c.s3 = cc * xnoi;
    c.s2 = -0.5 * c.s3 / c.rtemsq;
    c.s4 = c.s3 * c.rtemsq;
    c.s1 = -15.0 * c.em * c.s4;
    c.s5 = x1 * x3 + x2 * x4;
    c.s6 = x2 * x3 + x1 * x4;
    c.s7 = x2 * x4 - x1 * x3;

    if (body == 1) {
      c.ss1 = c.s1, c.ss2 = c.s2, c.ss3 = c.s3, c.ss4 = c.s4, c.ss5 = c.s5, c.ss6 = c.s6, c.ss7 = c.s7;
      c.sz1 = c.z1, c.sz2 = c.z2, c.sz3 = c.z3;
      c.sz11 = c.z11, c.sz12 = c.z12, c.sz13 = c.z13;
      c.sz21 = c.z21, c.sz22 = c.z22, c.sz23 = c.z23;
      c.sz31 = c.z31, c.sz32 = c.z32, c.sz33 = c.z33;
      zcosg = zcosgl;
      zsing = zsingl;
      zcosi = zcosil;
      zsini = zsinil;
      // Cosine and sine of the satellite's node minus the angle whose sine is zsinhl, by the
      // subtraction formulas. The Sun's pass uses the satellite's node as it is.
      zcosh = zcoshl * c.cnodm + zsinhl * c.snodm;
      zsinh = c.snodm * zcoshl - c.cnodm * zsinhl;
      cc = c1l;
    }
  }
  return c;
}

}  // namespace

// Called once by the constructor, after the near-Earth rates and gsto_ are known. It stores the
// coefficients for DeepPeriodic, the lunar-solar rates for DeepSecular and, for a resonant orbit,
// the start and forcing of the integration. xpidot is the sum of the perigee and node rates.
void TSgp4::InitDeepSpace(double epoch, double xpidot, double eccsq) {
  const TCommon c = Common(epoch, ecco_, argpo_, 0.0, inclo_, nodeo_, no_);

  // The mean anomalies of the Moon and the Sun at the epoch; DeepPeriodic advances them by kZnl
  // and kZns per minute.
  zmol_ = std::fmod(4.7199672 + 0.22997150 * c.day - c.gam, kTwoPi);
  zmos_ = std::fmod(6.2565837 + 0.017201977 * c.day, kTwoPi);
  // Solar periodic coefficients.
  se2_ = 2.0 * c.ss1 * c.ss6;
  se3_ = 2.0 * c.ss1 * c.ss7;
  si2_ = 2.0 * c.ss2 * c.sz12;
  si3_ = 2.0 * c.ss2 * (c.sz13 - c.sz11);
  sl2_ = -2.0 * c.ss3 * c.sz2;
  sl3_ = -2.0 * c.ss3 * (c.sz3 - c.sz1);
  sl4_ = -2.0 * c.ss3 * (-21.0 - 9.0 * c.emsq) * kZes;
  sgh2_ = 2.0 * c.ss4 * c.sz32;
  sgh3_ = 2.0 * c.ss4 * (c.sz33 - c.sz31);
  sgh4_ = -18.0 * c.ss4 * kZes;
  sh2_ = -2.0 * c.ss2 * c.sz22;
  sh3_ = -2.0 * c.ss2 * (c.sz23 - c.sz21);
  // Lunar periodic coefficients.
  ee2_ = 2.0 * c.s1 * c.s6;
  e3_ = 2.0 * c.s1 * c.s7;
  xi2_ = 2.0 * c.s2 * c.z12;
  xi3_ = 2.0 * c.s2 * (c.z13 - c.z11);
  xl2_ = -2.0 * c.s3 * c.z2;
  xl3_ = -2.0 * c.s3 * (c.z3 - c.z1);
  xl4_ = -2.0 * c.s3 * (-21.0 - 9.0 * c.emsq) * kZel;
  xgh2_ = 2.0 * c.s4 * c.z32;
  xgh3_ = 2.0 * c.s4 * (c.z33 - c.z31);
  xgh4_ = -18.0 * c.s4 * kZel;
  xh2_ = -2.0 * c.s2 * c.z22;
  xh3_ = -2.0 * c.s2 * (c.z23 - c.z21);
  // The periodics at the epoch are subtracted at every later time; with these zero, as the
  // published model has them, the epoch elements are the mean elements as given.
  peo_ = pinco_ = plo_ = pgho_ = pho_ = 0.0;

  // --- dsinit: secular rates and the resonance terms.
  constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7, root22 = 1.7891679e-6,
                   root44 = 7.3636953e-9, root54 = 2.1765803e-9, root32 = 3.7393792e-7, root52 = 1.1428639e-7;
  const double cosim = c.cosim, sinim = c.sinim;
  double em = c.em, emsq = c.emsq;
  const double nm = c.nm;
  const double inclm = inclo_;

  irez_ = 0;
  // The limits are 0.8 and 1.2 revolutions a day for the first kind and about 1.89 and 2.12 for
  // the second. The ranges do not overlap, so the second line cannot overrule the first. A 12-hour
  // orbit with an eccentricity below 0.5 keeps 0 and is not integrated.
  if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;       // 24-hour, synchronous
  if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;  // 12-hour, Molniya-like

  const double ses = c.ss1 * kZns * c.ss5;
  const double sis = c.ss2 * kZns * (c.sz11 + c.sz13);
  const double sls = -kZns * c.ss3 * (c.sz1 + c.sz3 - 14.0 - 6.0 * emsq);
  const double sghs = c.ss4 * kZns * (c.sz31 + c.sz33 - 6.0);
  double shs = -kZns * c.ss2 * (c.sz21 + c.sz23);
  // Near-equatorial orbits: the node rate is undefined, leave it out.
  if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shs = 0.0;
  // shs becomes a node rate only after this division, and sgs below needs it in that form. At an
  // inclination of exactly 0, shs is already zero and the division is skipped.
  if (sinim != 0.0) shs = shs / sinim;
  const double sgs = sghs - cosim * shs;

  dedt_ = ses + c.s1 * kZnl * c.s5;
  didt_ = sis + c.s2 * kZnl * (c.z11 + c.z13);
  dmdt_ = sls - kZnl * c.s3 * (c.z1 + c.z3 - 14.0 - 6.0 * emsq);
  const double sghl = c.s4 * kZnl * (c.z31 + c.z33 - 6.0);
  double shll = -kZnl * c.s2 * (c.z21 + c.z23);
  // The same limit as for the Sun: 5.2359877e-2 rad is 3 degrees from either equatorial direction.
  // The Moon's part is divided by sinim further down, where it is added to the perigee and node
  // rates.
  if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shll = 0.0;
  domdt_ = sgs + sghl;
  dnodt_ = shs;
  if (sinim != 0.0) {
    domdt_ = domdt_ - cosim / sinim * shll;
    dnodt_ = dnodt_ + shll / sinim;
  }

  const double theta = std::fmod(gsto_, kTwoPi);
  // Without a resonance the remaining coefficients stay zero, and DeepSecular returns before it
  // would read them.
  if (irez_ == 0) return;
  // The inverse of the semi-major axis in Earth radii, by Kepler's third law.
  const double aonv = std::pow(nm / kXke, 2.0 / 3.0);

  if (irez_ == 2) {
    const double cosisq = cosim * cosim;
    const double emo = em;
    em = ecco_;
    const double emsqo = emsq;
    emsq = eccsq;
    const double eoc = em * emsq;
    const double g201 = -0.306 - (em - 0.64) * 0.440;
    double g211, g310, g322, g410, g422, g520, g521, g532, g533;
    // The g values are polynomials in the eccentricity, fitted piecewise with different borders.
    // At 0.69, for example, g211 to g422 come from the upper branch, g520 from its quadratic form,
    // and g533, g521 and g532 from the branch below 0.7.
    if (em <= 0.65) {
      g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
      g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
      g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
      g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
      g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
      g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
    } else {
      g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
      g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
      g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
      g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
      g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
      if (em > 0.715)
        g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
      else
        g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
    }
    if (em < 0.7) {
      g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
      g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
      g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
    } else {
      g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
      g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
      g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
    }
    const double sini2 = sinim * sinim;
    // The f values depend on the inclination alone. f220 falls from 3 at 0 degrees to 0 at 180
    // degrees, and those with a factor sinim vanish at both ends.
    const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
    const double f221 = 1.5 * sini2;
    const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
    const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
    const double f441 = 35.0 * sini2 * f220;
    const double f442 = 39.3750 * sini2 * sini2;
    const double f522 =
        9.84375 * sinim *
        (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) + 0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
    const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                 6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
    const double f542 =
        29.53125 * sinim * (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
    const double f543 =
        29.53125 * sinim * (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
    const double xno2 = nm * nm;
    const double ainv2 = aonv * aonv;
    // temp1 is carried from group to group and gains one factor aonv each time, so the groups
    // scale with its powers 2, 3, 4 and 5. Moving a group would give it the wrong power.
    double temp1 = 3.0 * xno2 * ainv2;
    double temp = temp1 * root22;
    d2201_ = temp * f220 * g201;
    d2211_ = temp * f221 * g211;
    temp1 = temp1 * aonv;
    temp = temp1 * root32;
    d3210_ = temp * f321 * g310;
    d3222_ = temp * f322 * g322;
    temp1 = temp1 * aonv;
    temp = 2.0 * temp1 * root44;
    d4410_ = temp * f441 * g410;
    d4422_ = temp * f442 * g422;
    temp1 = temp1 * aonv;
    temp = temp1 * root52;
    d5220_ = temp * f522 * g520;
    d5232_ = temp * f523 * g532;
    temp = 2.0 * temp1 * root54;
    d5421_ = temp * f542 * g521;
    d5433_ = temp * f543 * g533;
    xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
    // The rate of the resonance angle xlamo_ without the mean motion: no_ is taken off because
    // DeepSecular adds the current, integrated mean motion xni instead.
    xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - kRptim) - no_;
    em = emo;
    emsq = emsqo;
  }

  if (irez_ == 1) {
    const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
    const double g310 = 1.0 + 2.0 * emsq;
    const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
    const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
    const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
    double f330 = 1.0 + cosim;
    f330 = 1.875 * f330 * f330 * f330;
    // del1_ first serves as the common factor of all three terms. Its own final value must
    // therefore be assigned after del2_ and del3_.
    del1_ = 3.0 * nm * nm * aonv * aonv;
    del2_ = 2.0 * del1_ * f220 * g200 * q22;
    del3_ = 3.0 * del1_ * f330 * g300 * q33 * aonv;
    del1_ = del1_ * f311 * g310 * q31 * aonv;
    // For a synchronous orbit the angle is the mean longitude measured from Greenwich, perigee
    // included; the 12-hour case above uses twice the node and twice the sidereal angle.
    // DeepSecular undoes each form to get the mean anomaly back.
    xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
    xfact_ = mdot_ + xpidot - kRptim + dmdt_ + domdt_ + dnodt_ - no_;
  }
}

// The references arrive with the near-Earth drift already applied, and the lunar-solar rates are
// added to them. In a resonant orbit mm and nm are then replaced by the integrated values, so what
// they held before is lost.
void TSgp4::DeepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                        double& nm) const {
  // step2 is half the square of the step, 720 * 720 / 2 = 259200, the factor of the second-order
  // term. It is the same for steps in either direction.
  constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087, g22 = 5.7686396,
                   g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330, g54 = 4.4108898, stepp = 720.0,
                   stepn = -720.0, step2 = 259200.0;

  const double theta = std::fmod(gsto_ + t * kRptim, kTwoPi);
  em = em + dedt_ * t;
  inclm = inclm + didt_ * t;
  argpm = argpm + domdt_ * t;
  nodem = nodem + dnodt_ * t;
  mm = mm + dmdt_ * t;
  if (irez_ == 0) return;

  // Euler-Maclaurin integration of the resonance from the epoch, in fixed steps of 720 minutes
  // towards t, then a Taylor step for the rest.
  double atime = 0.0;
  double xni = no_;
  double xli = xlamo_;
  // At t = 0 the backward step is chosen, but the loop ends before using it.
  const double delt = t > 0.0 ? stepp : stepn;
  double xndt = 0, xldot = 0, xnddt = 0, ft = 0;
  for (;;) {
    if (irez_ != 2) {
      xndt = del1_ * std::sin(xli - fasx2) + del2_ * std::sin(2.0 * (xli - fasx4)) +
             del3_ * std::sin(3.0 * (xli - fasx6));
      xldot = xni + xfact_;
      xnddt = del1_ * std::cos(xli - fasx2) + 2.0 * del2_ * std::cos(2.0 * (xli - fasx4)) +
              3.0 * del3_ * std::cos(3.0 * (xli - fasx6));
      xnddt = xnddt * xldot;
    } else {
      // The perigee is taken at the time the integration has reached, not at t, because the forces
      // are needed at that point.
      const double xomi = argpo_ + argpdot_ * atime;
      const double x2omi = xomi + xomi;
      const double x2li = xli + xli;
      xndt = d2201_ * std::sin(x2omi + xli - g22) + d2211_ * std::sin(xli - g22) +
             d3210_ * std::sin(xomi + xli - g32) + d3222_ * std::sin(-xomi + xli - g32) +
             d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
             d5220_ * std::sin(xomi + xli - g52) + d5232_ * std::sin(-xomi + xli - g52) +
             d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
      xldot = xni + xfact_;
      xnddt = d2201_ * std::cos(x2omi + xli - g22) + d2211_ * std::cos(xli - g22) +
              d3210_ * std::cos(xomi + xli - g32) + d3222_ * std::cos(-xomi + xli - g32) +
              d5220_ * std::cos(xomi + xli - g52) + d5232_ * std::cos(-xomi + xli - g52) +
              2.0 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                     d5421_ * std::cos(xomi + x2li - g54) + d5433_ * std::cos(-xomi + x2li - g54));
      // The cosine sums are derivatives with respect to the resonance angle, with a factor 2 where
      // the angle enters twice; multiplying by its rate makes them derivatives in time. The
      // perigee's own drift is left out of this derivative.
      xnddt = xnddt * xldot;
    }
    // The test follows the derivatives, so the closing Taylor step uses those of the last point
    // reached. For t = 2000 the integration stops at 1440 with ft = 560, for t = -1000 at -720
    // with ft = -280, and for t = 1440 at 1440 with ft = 0.
    if (std::fabs(t - atime) < stepp) {
      ft = t - atime;
      break;
    }
    xli = xli + xldot * delt + xndt * step2;
    xni = xni + xndt * delt + xnddt * step2;
    atime = atime + delt;
  }
  nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
  const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
  // Solves the definition of xlamo_ for the mean anomaly, with the node, perigee and sidereal
  // angle at t. nodem and argpm must already include their lunar-solar drift here.
  if (irez_ != 1)
    mm = xl - 2.0 * nodem + 2.0 * theta;
  else
    mm = xl - nodem - argpm + theta;
  // (The report computes dndt = nm - no and then nm = no + dndt; the same number.)
}

// Adds the periodic pulls of the Sun and Moon to the elements passed by reference. It can leave ep
// outside 0 to 1 or inclp negative; Propagate deals with both after the call.
void TSgp4::DeepPeriodic(double t, double& ep, double& inclp, double& nodep, double& argpp,
                         double& mp) const {
  // Solar terms.
  double zm = zmos_ + kZns * t;
  // Turns the mean anomaly into an approximate true anomaly with the first term in the
  // eccentricity. For the Moon the same step below shifts it by up to 0.1098 rad, about 6.3
  // degrees.
  double zf = zm + 2.0 * kZes * std::sin(zm);
  double sinzf = std::sin(zf);
  // f2 equals -cos(2 zf) / 4 and f3 equals -sin(2 zf) / 4, so these terms run through two cycles
  // for each revolution of the disturbing body.
  double f2 = 0.5 * sinzf * sinzf - 0.25;
  double f3 = -0.5 * sinzf * std::cos(zf);
  const double ses = se2_ * f2 + se3_ * f3;
  const double sis = si2_ * f2 + si3_ * f3;
  const double sls = sl2_ * f2 + sl3_ * f3 + sl4_ * sinzf;
  const double sghs = sgh2_ * f2 + sgh3_ * f3 + sgh4_ * sinzf;
  const double shs = sh2_ * f2 + sh3_ * f3;
  // Lunar terms.
  zm = zmol_ + kZnl * t;
  zf = zm + 2.0 * kZel * std::sin(zm);
  sinzf = std::sin(zf);
  f2 = 0.5 * sinzf * sinzf - 0.25;
  f3 = -0.5 * sinzf * std::cos(zf);
  const double sel = ee2_ * f2 + e3_ * f3;
  const double sil = xi2_ * f2 + xi3_ * f3;
  const double sll = xl2_ * f2 + xl3_ * f3 + xl4_ * sinzf;
  const double sghl = xgh2_ * f2 + xgh3_ * f3 + xgh4_ * sinzf;
  const double shll = xh2_ * f2 + xh3_ * f3;

  const double pe = ses + sel - peo_;
  const double pinc = sis + sil - pinco_;
  const double pl = sls + sll - plo_;
  double pgh = sghs + sghl - pgho_;
  double ph = shs + shll - pho_;
  inclp = inclp + pinc;
  ep = ep + pe;
  // Taken after the inclination has changed, so both branches below work with the perturbed value.
  const double sinip = std::sin(inclp);
  const double cosip = std::cos(inclp);

  // Above 0.2 rad (11.5 degrees) of perturbed inclination the periodics apply directly; below,
  // Lyddane's form avoids the singularity of the node at zero inclination.
  if (inclp >= 0.2) {
    // ph must be divided first, because the perigee correction in the next line needs the actual
    // change of the node.
    ph = ph / sinip;
    pgh = pgh - cosip * ph;
    argpp = argpp + pgh;
    nodep = nodep + ph;
    mp = mp + pl;
  } else {
    const double sinop = std::sin(nodep);
    const double cosop = std::cos(nodep);
    // The node and inclination are replaced by the components sin i sin(node) and sin i cos(node),
    // which stay smooth at zero inclination. The changes are added to them, and atan2 recovers the
    // node.
    double alfdp = sinip * sinop;
    double betdp = sinip * cosop;
    const double dalf = ph * cosop + pinc * cosip * sinop;
    const double dbet = -ph * sinop + pinc * cosip * cosop;
    alfdp = alfdp + dalf;
    betdp = betdp + dbet;
    nodep = std::fmod(nodep, kTwoPi);
    double xls = mp + argpp + cosip * nodep;
    const double dls = pl + pgh - pinc * nodep * sinip;
    xls = xls + dls;
    const double xnoh = nodep;
    nodep = std::atan2(alfdp, betdp);
    // atan2 answers between -pi and pi, so the new node can lie a whole turn from the old one.
    // With 6.2 before and -0.05 after, adding 2 pi gives 6.233. Without this, the product cosip *
    // nodep would put a false jump into argpp.
    if (std::fabs(xnoh - nodep) > kPi) {
      if (nodep < xnoh)
        nodep = nodep + kTwoPi;
      else
        nodep = nodep - kTwoPi;
    }
    mp = mp + pl;
    // The perigee takes what remains of the corrected sum xls once the new mean anomaly and node
    // are removed, so mp and nodep must be final here.
    argpp = xls - mp - cosip * nodep;
  }
}

}  // namespace pellmark::orbit
