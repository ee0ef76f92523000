#include "synth/AptThermal.hpp"

#include <algorithm>
#include <stdexcept>

namespace pellmark::synth {

using namespace pellmark::decoder;

TAptThermal::TAptThermal(const TAptThermalOptions& options) : options_(options) {
  satellite_ = FindSatellite(options.Satellite);
  if (satellite_ == nullptr) {
    throw std::invalid_argument("satellite must be one of " + SatelliteNames() + ", not \"" +
                                options.Satellite + "\"");
  }
  const TInfraredCoefficients& k = satellite_->Infrared(options.Channel);
  if (!k.Known) throw std::invalid_argument("the satellite has no coefficients for that infrared channel");
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    const double kelvin = options.Thermometers[static_cast<size_t>(i)];
    sum += kelvin;
    thermometer_levels_[static_cast<size_t>(i)] = Level(ThermometerCount(*satellite_, i, kelvin));
  }
  const double blackbody = options.BlackbodyKelvin > 0 ? options.BlackbodyKelvin : sum / 4;
  const double nbb = PlanckRadiance(k.Vc, k.A + k.B * blackbody);
  const double blackbody_count = options.SpaceCount - options.Gain * (nbb - k.Ns);
  blackbody_level_ = Level(blackbody_count);
  calibration_.emplace(*satellite_, options.Channel, blackbody, options.SpaceCount, blackbody_count);
}

double TAptThermal::SceneKelvin(float value) const {
  return options_.WarmKelvin + static_cast<double>(value) * (options_.ColdKelvin - options_.WarmKelvin);
}

float TAptThermal::SceneLevel(double kelvin) const { return Level(calibration_->Count(kelvin)); }

float TAptThermal::Identity(TAvhrrChannel channel) {
  switch (channel) {
    case TAvhrrChannel::Ch1:
      return 1.0f / 8.0f;
    case TAvhrrChannel::Ch2:
      return 2.0f / 8.0f;
    case TAvhrrChannel::Ch3A:
      return 3.0f / 8.0f;
    case TAvhrrChannel::Ch3B:
      return 6.0f / 8.0f;
    case TAvhrrChannel::Ch5:
      return 5.0f / 8.0f;
    default:
      return 4.0f / 8.0f;
  }
}

float TAptThermal::Level(double count) {
  return std::clamp(static_cast<float>(AptWord(count) / 255.0), 0.0f, 1.0f);
}

}  // namespace pellmark::synth
