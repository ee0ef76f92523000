#pragma once
// Brightness temperatures from the radiometer's infrared counts, and the way back.
//
// Counts are the radiometer's 10-bit counts (0 .. 1023). An APT word carries the eight most
// significant bits of one, so a word w (0 .. 255, w = 255 at wedge 8, 0 at wedge 9) stands for
// the count 4 w; see AptCount.
//
// The chain, per satellite and infrared channel (3B, 4 or 5):
//   thermometers   T_i = d0 + d1 C + d2 C^2 + d3 C^3 + d4 C^4, for each of the four
//                  platinum thermometers on the internal blackbody (C its telemetry count)
//   blackbody      T_BB = the mean of the four; its effective temperature T_BB* = A + B T_BB,
//                  and its radiance N_BB = Planck(vc, T_BB*)
//   linear         N_LIN = N_S + (N_BB - N_S) (C_S - C_E) / (C_S - C_BB), with C_S the count
//                  of cold space, C_BB the count of the blackbody view, C_E the scene's
//   non-linearity  N_E = N_LIN + b0 + b1 N_LIN + b2 N_LIN^2 (channels 4 and 5; none for 3B)
//   temperature    T_E* = Planck^-1(vc, N_E), T_E = (T_E* - A) / B
// Radiances are in mW / (m^2 sr cm^-1), wave numbers in cm^-1, temperatures in kelvin.
// Planck(vc, T) = c1 vc^3 / (exp(c2 vc / T) - 1) with c1 = 1.1910427e-5 and c2 = 1.4387752.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pellmark::decoder {

// What the channel-identification wedge names.
enum class TAvhrrChannel { Unknown, Ch1, Ch2, Ch3A, Ch3B, Ch4, Ch5 };

// "1", "2", "3A", "3B", "4", "5" or "unknown".
std::string_view ChannelName(TAvhrrChannel channel);
bool IsInfrared(TAvhrrChannel channel);

struct TInfraredCoefficients {
  bool Known = false;
  double Vc = 0;  // central wave number
  double A = 0, B = 1;
  double Ns = 0;  // radiance of space
  double B0 = 0, B1 = 0, B2 = 0;
};

struct TSatelliteCoefficients {
  std::string_view Name;  // "NOAA 19"
  std::array<std::array<double, 5>, 4> Thermometers;
  TInfraredCoefficients Ch3B, Ch4, Ch5;

  const TInfraredCoefficients& Infrared(TAvhrrChannel channel) const;
};

// The calibration set of a satellite named "NOAA19", "NOAA 19", "noaa-19", "N19" and the like;
// nothing for a satellite without a published set of its own, or not known at all.
const TSatelliteCoefficients* FindSatellite(std::string_view name);
// The set used when the satellite is unknown or not in the table.
const TSatelliteCoefficients& DefaultSatellite();
// The names in the table, for messages: "NOAA 15, NOAA 17, NOAA 18, NOAA 19".
std::string SatelliteNames();

double PlanckRadiance(double wave_number, double kelvin);
// The temperature whose radiance is `radiance`; nothing for a radiance at or below zero.
std::optional<double> PlanckTemperature(double wave_number, double radiance);

// The 10-bit count an APT word of `word` (0 .. 255, fractions allowed) stands for.
inline double AptCount(double word) { return 4.0 * word; }
// The APT word (0 .. 255) of a 10-bit count: the inverse of AptCount.
inline double AptWord(double count) { return count / 4.0; }

double ThermometerTemperature(const TSatelliteCoefficients& satellite, int thermometer, double count);
// The count a thermometer shows at a temperature (the polynomial solved by Newton's method).
double ThermometerCount(const TSatelliteCoefficients& satellite, int thermometer, double kelvin);

// One infrared channel calibrated against space and the blackbody. Throws
// std::invalid_argument when the channel has no coefficients or the counts of space and the
// blackbody do not differ.
class TInfraredCalibration {
 public:
  TInfraredCalibration(const TSatelliteCoefficients& satellite, TAvhrrChannel channel,
                       const std::array<double, 4>& thermometer_counts, double space_count,
                       double blackbody_count);
  // Built from the blackbody temperature itself (the synthesiser's side of the chain).
  TInfraredCalibration(const TSatelliteCoefficients& satellite, TAvhrrChannel channel,
                       double blackbody_kelvin, double space_count, double blackbody_count);

  double BlackbodyKelvin() const { return blackbody_; }
  double Radiance(double count) const;
  // The brightness temperature of a scene count; nothing where the radiance is not positive.
  std::optional<double> Kelvin(double count) const;
  // The scene count of a brightness temperature: the inverse of Kelvin.
  double Count(double kelvin) const;

 private:
  void Init(double space_count, double blackbody_count);

  TInfraredCoefficients k_;
  double blackbody_ = 0;
  double nbb_ = 0;
  double cs_ = 0, cbb_ = 0;
};

}  // namespace pellmark::decoder
