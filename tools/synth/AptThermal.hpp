#pragma once
// The infrared side of a synthetic NOAA APT pass, written through the inverse of the
// decoder's calibration (decoder/Calibration.hpp), so a decode can be checked against known
// temperatures:
//   thermometer wedges 10 .. 13  the count at which each blackbody thermometer reads its given
//                                temperature (the conversion polynomial solved for the count)
//   back-scan wedge 15           the blackbody's count: the radiometer model below at the
//                                blackbody's temperature (by default the thermometers' mean,
//                                which is how the decoder reads it)
//   space strip B                the count of cold space
//   infrared field B             each scene temperature's count, through the inverse of the
//                                linear calibration and the non-linearity correction
// The radiometer model is linear in linear radiance: count = SpaceCount - Gain (N_LIN - N_S).
// An APT word w carries the count 4 w, and the video level is w / 255, so wedge 8 (full
// modulation) is the count 1020.
//
// The scene's temperature comes from the infrared value v (0 .. 1, bright cold) of the scene
// as WarmKelvin + v (ColdKelvin - WarmKelvin): the built-in scene then spans warm land to
// cold cloud tops.
#include <array>
#include <optional>
#include <string>

#include "decoder/Calibration.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::synth {

struct TAptThermalOptions {
  std::string Satellite = std::string(recording::kDefaultCalibrationSet);
  pellmark::decoder::TAvhrrChannel Channel = pellmark::decoder::TAvhrrChannel::Ch4;
  // What image A's identification wedge names (its picture stays the scene's visible
  // channel): 2 by day, 3B for a night pass's look.
  pellmark::decoder::TAvhrrChannel ChannelA = pellmark::decoder::TAvhrrChannel::Ch2;
  std::array<double, 4> Thermometers = {288.10, 288.25, 288.05, 288.20};  // kelvin
  double BlackbodyKelvin = 0;                                             // 0: the mean of the thermometers
  double WarmKelvin = 315.0;                                              // scene value 0
  double ColdKelvin = 190.0;                                              // scene value 1
  double SpaceCount = 990.0;
  double Gain = 5.9;  // counts per mW / (m^2 sr cm^-1)
};

class TAptThermal {
 public:
  // Throws std::invalid_argument for a satellite not in the table or a channel it has no
  // coefficients for.
  explicit TAptThermal(const TAptThermalOptions& options);

  const TAptThermalOptions& Options() const { return options_; }
  double SceneKelvin(float value) const;
  // Video levels (0 .. 1) of the wedges, the space strip and a scene temperature.
  float ThermometerLevel(int thermometer) const {
    return thermometer_levels_[static_cast<size_t>(thermometer)];
  }
  float BlackbodyLevel() const { return blackbody_level_; }
  float SpaceLevel() const { return Level(options_.SpaceCount); }
  float SceneLevel(double kelvin) const;
  // The channel-identification wedges' levels (1/8 .. 6/8) of image B and image A.
  float IdentityLevel() const { return Identity(options_.Channel); }
  float IdentityLevelA() const { return Identity(options_.ChannelA); }

 private:
  static float Level(double count);
  static float Identity(pellmark::decoder::TAvhrrChannel channel);

  TAptThermalOptions options_;
  const pellmark::decoder::TSatelliteCoefficients* satellite_;
  std::array<float, 4> thermometer_levels_{};
  float blackbody_level_ = 0;
  std::optional<pellmark::decoder::TInfraredCalibration> calibration_;
};

}  // namespace pellmark::synth
