// The rendered Earth's cloud cover: the share asked for is the share of the pass under cloud,
// and a larger share grows the same clouds rather than drawing others, so that a table of
// covers compares one sky at several thicknesses.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "maps/CircularOrbit.hpp"
#include "maps/MapData.hpp"
#include "synth/Earth.hpp"

namespace pellmark::synth {
namespace {

TEST(SynthEarth, TheCloudCoverIsTheShareOfThePassUnderTheSameClouds) {
  const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  const maps::test::TCircularOrbit over_italy{6378.137 + 850.0, 98.7, 195.0, 130.0};
  constexpr int kLines = 60;
  // Cloud mixes linearly with the ground under it (0.95 in the infrared), so each pixel's
  // cloud follows from the same pass rendered clear.
  const TPicture clear = RenderEarth(*data.Land, over_italy, 0.0, kLines, 7, 0.0).Infrared;
  std::vector<double> thinner;
  for (const double cover : {0.0, 0.2, 0.4, 0.6, 1.0}) {
    SCOPED_TRACE(cover);
    const TPicture cloudy = RenderEarth(*data.Land, over_italy, 0.0, kLines, 7, cover).Infrared;
    std::vector<double> cloud(clear.Grey.size());
    double sum = 0;
    for (size_t i = 0; i < cloud.size(); ++i) {
      cloud[i] = (cloudy.Grey[i] - clear.Grey[i]) / (0.95 - clear.Grey[i]);
      sum += cloud[i];
    }
    EXPECT_NEAR(sum / static_cast<double>(cloud.size()), cover, 0.05);
    for (size_t i = 0; i < thinner.size(); ++i) {
      ASSERT_GE(cloud[i], thinner[i] - 1e-4) << "pixel " << i << " had more cloud under a thinner cover";
    }
    thinner = cloud;
  }
  EXPECT_THROW(RenderEarth(*data.Land, over_italy, 0.0, kLines, 7, 1.5), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::synth
