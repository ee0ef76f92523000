#include "decoder/Calibration.hpp"

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "recording/Satellites.hpp"

namespace pellmark::decoder {

namespace {

constexpr double kC1 = 1.1910427e-5;
constexpr double kC2 = 1.4387752;

// The published calibration sets, from the NOAA KLM User's Guide (NOAA/NESDIS, revision of
// April 2007, with its NOAA-N/-P supplement), Appendix D, "Miscellaneous parameters for the
// polar orbiter satellites": for each satellite the table of the PRT conversion coefficients
// d0 .. d4 (one row per thermometer), the table of the radiance of space N_S with the
// coefficients b0, b1, b2 of the non-linear radiance correction quadratic, and the AVHRR/3
// infrared channels' central wave number with the band coefficients A and B of the effective
// blackbody temperature.
//   NOAA 15: Appendix D.1;  NOAA 17: Appendix D.3 (Tables D.3-2 and D.3-3; no 3B set);
//   NOAA 18: Appendix D.4 (Tables D.4-2 and D.4-3);  NOAA 19: Appendix D.6.
// Channel 3B has no non-linearity correction in the guide. The PRT weighting factors of all
// four satellites are 0.25 each (Tables D.x-1), so the blackbody is the plain mean.
// The older satellites (NOAA 12, NOAA 14) are calibrated in the POD guide with tables of
// corrections rather than these quadratics, so they take the default set (and say so).
constexpr TSatelliteCoefficients kSatellites[] = {
    {"NOAA 15",
     {{{276.60157, 0.051045, 1.36328e-06, 0, 0},
       {276.62531, 0.050909, 1.47266e-06, 0, 0},
       {276.67413, 0.050907, 1.47656e-06, 0, 0},
       {276.59258, 0.050966, 1.47656e-06, 0, 0}}},
     {true, 2695.9743, 1.621256, 0.998015, 0, 0, 0, 0},
     {true, 925.4075, 0.337810, 0.998719, -4.50, 4.76, -0.0932, 0.0004524},
     {true, 839.8979, 0.304558, 0.999024, -3.61, 3.83, -0.0659, 0.0002811}},
    {"NOAA 17",
     {{{276.628, 0.05098, 1.371e-06, 0, 0},
       {276.538, 0.05098, 1.371e-06, 0, 0},
       {276.761, 0.05097, 1.369e-06, 0, 0},
       {276.660, 0.05100, 1.348e-06, 0, 0}}},
     {},
     {true, 926.2947, 0.271683, 0.998794, -8.55, 8.22, -0.15795, 0.00075579},
     {true, 839.8246, 0.309180, 0.999012, -3.97, 4.31, -0.07318, 0.00030976}},
    {"NOAA 18",
     {{{276.601, 0.05090, 1.657e-06, 0, 0},
       {276.683, 0.05101, 1.482e-06, 0, 0},
       {276.565, 0.05117, 1.313e-06, 0, 0},
       {276.615, 0.05103, 1.484e-06, 0, 0}}},
     {true, 2659.7952, 1.698704, 0.996960, 0, 0, 0, 0},
     {true, 928.1460, 0.436645, 0.998607, -5.53, 5.82, -0.11069, 0.00052337},
     {true, 833.2532, 0.253179, 0.999057, -2.22, 2.67, -0.04360, 0.00017715}},
    {"NOAA 19",
     {{{276.6067, 0.051111, 1.405783e-06, 0, 0},
       {276.6119, 0.051090, 1.496037e-06, 0, 0},
       {276.6311, 0.051033, 1.496990e-06, 0, 0},
       {276.6268, 0.051058, 1.493110e-06, 0, 0}}},
     {true, 2670.0, 1.67396, 0.997364, 0, 0, 0, 0},
     {true, 928.9, 0.53959, 0.998534, -5.49, 5.70, -0.11187, 0.00054668},
     {true, 831.9, 0.36064, 0.998913, -3.39, 3.58, -0.05991, 0.00024985}},
};

const TSatelliteCoefficients* SetNamed(std::string_view name) {
  for (const TSatelliteCoefficients& s : kSatellites) {
    if (s.Name == name) return &s;
  }
  return nullptr;
}

}  // namespace

std::string_view ChannelName(TAvhrrChannel channel) {
  switch (channel) {
    case TAvhrrChannel::Ch1:
      return "1";
    case TAvhrrChannel::Ch2:
      return "2";
    case TAvhrrChannel::Ch3A:
      return "3A";
    case TAvhrrChannel::Ch3B:
      return "3B";
    case TAvhrrChannel::Ch4:
      return "4";
    case TAvhrrChannel::Ch5:
      return "5";
    case TAvhrrChannel::Unknown:
      break;
  }
  return "unknown";
}

bool IsInfrared(TAvhrrChannel channel) {
  return channel == TAvhrrChannel::Ch3B || channel == TAvhrrChannel::Ch4 || channel == TAvhrrChannel::Ch5;
}

const TInfraredCoefficients& TSatelliteCoefficients::Infrared(TAvhrrChannel channel) const {
  static const TInfraredCoefficients kNone{};
  switch (channel) {
    case TAvhrrChannel::Ch3B:
      return Ch3B;
    case TAvhrrChannel::Ch4:
      return Ch4;
    case TAvhrrChannel::Ch5:
      return Ch5;
    default:
      return kNone;
  }
}

const TSatelliteCoefficients* FindSatellite(std::string_view name) {
  const recording::TSatelliteFacts* satellite = recording::FindSatellite(name);
  return satellite == nullptr ? nullptr : SetNamed(satellite->CalibrationSet);
}

// The sets differ by tenths of a kelvin in channel 4, so the picture hardly shows the choice.
const TSatelliteCoefficients& DefaultSatellite() { return *SetNamed(recording::kDefaultCalibrationSet); }

std::string SatelliteNames() {
  std::string names;
  for (const TSatelliteCoefficients& s : kSatellites)
    names += (names.empty() ? "" : ", ") + std::string(s.Name);
  return names;
}

double PlanckRadiance(double wave_number, double kelvin) {
  return kC1 * wave_number * wave_number * wave_number / std::expm1(kC2 * wave_number / kelvin);
}

std::optional<double> PlanckTemperature(double wave_number, double radiance) {
  if (!(radiance > 0)) return std::nullopt;
  return kC2 * wave_number / std::log1p(kC1 * wave_number * wave_number * wave_number / radiance);
}

double ThermometerTemperature(const TSatelliteCoefficients& satellite, int thermometer, double count) {
  const std::array<double, 5>& d = satellite.Thermometers.at(static_cast<size_t>(thermometer));
  return d[0] + count * (d[1] + count * (d[2] + count * (d[3] + count * d[4])));
}

double ThermometerCount(const TSatelliteCoefficients& satellite, int thermometer, double kelvin) {
  const std::array<double, 5>& d = satellite.Thermometers.at(static_cast<size_t>(thermometer));
  double c = (kelvin - d[0]) / d[1];
  for (int i = 0; i < 20; ++i) {
    const double f = ThermometerTemperature(satellite, thermometer, c) - kelvin;
    const double slope = d[1] + c * (2 * d[2] + c * (3 * d[3] + c * 4 * d[4]));
    if (slope == 0) break;
    c -= f / slope;
  }
  return c;
}

TInfraredCalibration::TInfraredCalibration(const TSatelliteCoefficients& satellite, TAvhrrChannel channel,
                                           const std::array<double, 4>& thermometer_counts,
                                           double space_count, double blackbody_count)
    : k_(satellite.Infrared(channel)) {
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    sum += ThermometerTemperature(satellite, i, thermometer_counts[static_cast<size_t>(i)]);
  blackbody_ = sum / 4;
  Init(space_count, blackbody_count);
}

TInfraredCalibration::TInfraredCalibration(const TSatelliteCoefficients& satellite, TAvhrrChannel channel,
                                           double blackbody_kelvin, double space_count,
                                           double blackbody_count)
    : k_(satellite.Infrared(channel)), blackbody_(blackbody_kelvin) {
  Init(space_count, blackbody_count);
}

void TInfraredCalibration::Init(double space_count, double blackbody_count) {
  if (!k_.Known)
    throw std::invalid_argument("calibration: the satellite has no coefficients for this channel");
  if (!(std::abs(space_count - blackbody_count) >= 1)) {
    throw std::invalid_argument("calibration: the counts of space and of the blackbody must differ");
  }
  cs_ = space_count;
  cbb_ = blackbody_count;
  nbb_ = PlanckRadiance(k_.Vc, k_.A + k_.B * blackbody_);
}

double TInfraredCalibration::Radiance(double count) const {
  const double linear = k_.Ns + (nbb_ - k_.Ns) * (cs_ - count) / (cs_ - cbb_);
  return linear + k_.B0 + linear * (k_.B1 + linear * k_.B2);
}

std::optional<double> TInfraredCalibration::Kelvin(double count) const {
  const std::optional<double> effective = PlanckTemperature(k_.Vc, Radiance(count));
  if (!effective) return std::nullopt;
  return (*effective - k_.A) / k_.B;
}

double TInfraredCalibration::Count(double kelvin) const {
  const double radiance = PlanckRadiance(k_.Vc, k_.A + k_.B * kelvin);
  // radiance = b0 + (1 + b1) L + b2 L^2 for the linear radiance L: the root near radiance.
  const double p = 1 + k_.B1;
  double linear;
  if (k_.B2 == 0) {
    linear = (radiance - k_.B0) / p;
  } else {
    const double q = k_.B0 - radiance;
    linear = 2 * -q / (p + std::sqrt(p * p - 4 * k_.B2 * q));
  }
  return cs_ - (linear - k_.Ns) * (cs_ - cbb_) / (nbb_ - k_.Ns);
}

}  // namespace pellmark::decoder
