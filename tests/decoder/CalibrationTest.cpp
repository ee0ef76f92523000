#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/Calibration.hpp"
#include "decoder/MapOrbit.hpp"
#include "decoder/ParameterString.hpp"
#include "recording/Satellites.hpp"

namespace pellmark::decoder {
namespace {

TEST(Calibration, FindsTheSatellitesByTheNamesPeopleWrite) {
  const struct {
    const char* Name;
    const char* Found;  // nullptr: not in the table
  } cases[] = {
      {"NOAA19", "NOAA 19"}, {"NOAA 19", "NOAA 19"}, {"noaa-19", "NOAA 19"}, {"N19", "NOAA 19"},
      {"NOAA15", "NOAA 15"}, {"NOAA 18", "NOAA 18"}, {"NOAA17", "NOAA 17"},  {"NOAA14", nullptr},
      {"NOAA12", nullptr},   {"METOP-A", nullptr},   {"", nullptr},          {"NOAA 19X", nullptr},
      {"19", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSatelliteCoefficients* s = FindSatellite(c.Name);
    if (c.Found == nullptr) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->Name, c.Found);
    }
  }
  EXPECT_EQ(DefaultSatellite().Name, "NOAA 19");
}

// What the table of satellites promises, the decoder keeps: the model the batch run's suffix
// names leads back to the same satellite, for its map and its calibration, and each satellite
// with a published set is calibrated with exactly that set.
TEST(Calibration, EverySatelliteOfTheTableTakesItsOwnSet) {
  for (const recording::TSatelliteFacts& row : recording::kSatellites) {
    SCOPED_TRACE(std::string(row.Name));
    const TSatelliteCoefficients* set = FindSatellite(row.Name);
    if (row.CalibrationSet.empty()) {
      EXPECT_EQ(set, nullptr);
    } else {
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->Name, row.CalibrationSet);
    }
    if (row.ModelSuffix.empty()) continue;
    std::vector<std::string> warnings;
    const std::string model = ParseParameters(SplitTokens(row.ModelSuffix), warnings).Model;
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(SatelliteName(model), row.Name);
    EXPECT_EQ(FindSatellite(model), set);
  }
  EXPECT_EQ(DefaultSatellite().Name, recording::kDefaultCalibrationSet);
}

// One model names one satellite: the map's element sets are looked up under the very name
// whose calibration set the products take.
TEST(Calibration, AModelNamesTheSameSatelliteForTheMapAsForTheCalibration) {
  for (const char* model : {"N19", "noaa-18", "NOAA_15", "NOAA17", "NOAA 19"}) {
    SCOPED_TRACE(model);
    const TSatelliteCoefficients* set = FindSatellite(model);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(SatelliteName(model), set->Name);
  }
}

TEST(Calibration, MatchesHandComputedValues) {
  // Planck at 928.9 cm^-1 and 300 K, and NOAA 19's first thermometer at count 200.
  EXPECT_NEAR(PlanckRadiance(928.9, 300.0), 112.243268, 1e-5);
  EXPECT_NEAR(*PlanckTemperature(928.9, 112.243268), 300.0, 1e-5);
  EXPECT_FALSE(PlanckTemperature(928.9, 0.0));
  EXPECT_NEAR(ThermometerTemperature(*FindSatellite("NOAA19"), 0, 200.0), 286.885131, 1e-6);
  EXPECT_DOUBLE_EQ(AptCount(255), 1020);
  EXPECT_DOUBLE_EQ(AptWord(AptCount(101.25)), 101.25);
}

// Every satellite and infrared channel: the count of a temperature leads back to it, and so
// does a thermometer's, and warmer scenes give lower counts (space is the highest).
TEST(Calibration, CountsAndTemperaturesAreInversesForEverySet) {
  for (const char* name : {"NOAA15", "NOAA17", "NOAA18", "NOAA19"}) {
    const TSatelliteCoefficients& s = *FindSatellite(name);
    for (const TAvhrrChannel channel : {TAvhrrChannel::Ch3B, TAvhrrChannel::Ch4, TAvhrrChannel::Ch5}) {
      if (!s.Infrared(channel).Known) continue;
      SCOPED_TRACE(std::string(name) + " channel " + std::string(ChannelName(channel)));
      std::array<double, 4> thermometers{};
      for (int i = 0; i < 4; ++i) {
        thermometers[static_cast<size_t>(i)] = ThermometerCount(s, i, 287.5 + 0.1 * i);
        EXPECT_NEAR(ThermometerTemperature(s, i, thermometers[static_cast<size_t>(i)]), 287.5 + 0.1 * i,
                    1e-9);
      }
      const TInfraredCalibration c(s, channel, thermometers, 990.0, 400.0);
      EXPECT_NEAR(c.BlackbodyKelvin(), 287.65, 1e-9);
      double previous = 2000;
      for (double kelvin = 200; kelvin <= 320; kelvin += 15) {
        const double count = c.Count(kelvin);
        EXPECT_LT(count, previous);
        previous = count;
        ASSERT_TRUE(c.Kelvin(count));
        EXPECT_NEAR(*c.Kelvin(count), kelvin, 1e-6);
      }
      // The blackbody's own count reads as the blackbody (up to the non-linearity).
      EXPECT_NEAR(*c.Kelvin(400.0), 287.65, 1.0);
    }
  }
}

TEST(Calibration, RefusesAChannelWithoutCoefficientsAndEqualCounts) {
  const TSatelliteCoefficients& noaa17 = *FindSatellite("NOAA17");
  const std::array<double, 4> counts = {200, 200, 200, 200};
  EXPECT_THROW(TInfraredCalibration(noaa17, TAvhrrChannel::Ch3B, counts, 990, 400), std::invalid_argument);
  EXPECT_THROW(TInfraredCalibration(noaa17, TAvhrrChannel::Ch2, counts, 990, 400), std::invalid_argument);
  EXPECT_THROW(TInfraredCalibration(noaa17, TAvhrrChannel::Ch4, counts, 500, 500.5), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::decoder
