// Map-coloured infrared over the real coastlines: a pass rendered with cloud, whose every
// word is known to be clear sea, clear land or cloud, turned into temperatures as the
// synthesiser's scene does (warm sea, colder land, colder cloud), and coloured: clear sea
// blue, clear land green to brown, cloud white or grey. Cloud is told from the ground near it,
// so a pass whose sea is much colder at one end keeps that sea blue.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "decoder/McirImage.hpp"
#include "maps/MapData.hpp"
#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "support/ElementSets.hpp"
#include "synth/Earth.hpp"

namespace pellmark::decoder {
namespace {

constexpr double kStart = 1709251200 + 9 * 3600 + 14 * 60 + 23;  // 2024-03-01 09:14:23 UTC
constexpr int kLines = 360;                                      // three minutes
constexpr size_t kWords = maps::kFieldWords;
// The synthesiser's scene values (infrared shown cold-bright) and their temperatures.
constexpr float kSea = 0.3f, kLand = 0.75f, kCloud = 0.95f;
double SceneKelvin(float value) { return 315.0 + value * (190.0 - 315.0); }

const maps::TMapData& MapData() {
  static const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  return data;
}

struct TPass {
  maps::TPositionAt Position;
  synth::TEarthPictures Earth;
};

const TPass& CloudyPass() {
  static const TPass pass = [] {
    const orbit::TElementSet set = orbit::ParseElementSet(test::kNoaa19Line1, test::kNoaa19Line2, "NOAA 19");
    TPass p{maps::OrbitPosition(set), {}};
    p.Earth = synth::RenderEarth(*MapData().Land, p.Position, kStart, kLines, 7, 0.35);
    return p;
  }();
  return pass;
}

enum class TTruth { Mixed, Sea, Land, Cloud };

TTruth Truth(float infrared) {
  if (std::fabs(infrared - kSea) < 1e-3f) return TTruth::Sea;
  if (std::fabs(infrared - kLand) < 1e-3f) return TTruth::Land;
  if (infrared > kCloud - 1e-3f) return TTruth::Cloud;
  return TTruth::Mixed;
}

bool Blue(const TRgb& c) { return c[2] > c[0] + 60 && c[2] > c[1] + 40; }
bool GreenToBrown(const TRgb& c) { return c[1] > c[2] + 30 && c[0] + 20 > c[2]; }
bool WhiteOrGrey(const TRgb& c) {
  const int low = std::min({c[0], c[1], c[2]}), high = std::max({c[0], c[1], c[2]});
  return high - low < 12 && low >= 170;
}

struct TTally {
  int Seen = 0, Wrong = 0;
  void Add(bool right) { ++Seen, Wrong += right ? 0 : 1; }
};

TEST(Mcir, ClearSeaIsBlueClearLandGreenToBrownAndCloudWhiteOrGrey) {
  const TPass& pass = CloudyPass();
  const std::vector<float>& infrared = pass.Earth.Infrared.Grey;
  std::vector<float> kelvin(infrared.size());
  for (size_t i = 0; i < kelvin.size(); ++i) kelvin[i] = static_cast<float>(SceneKelvin(infrared[i]));
  const maps::TAptGeometry geometry(pass.Position, kStart, kLines, 0);
  const std::vector<TRgb> colours = McirColours(*MapData().Land, geometry, kelvin, kLines);
  ASSERT_EQ(colours.size(), static_cast<size_t>(kLines) * kWords);

  TTally sea, land, cloud;
  for (size_t i = 0; i < colours.size(); ++i) {
    switch (Truth(infrared[i])) {
      case TTruth::Sea:
        sea.Add(Blue(colours[i]));
        break;
      case TTruth::Land:
        land.Add(GreenToBrown(colours[i]));
        break;
      case TTruth::Cloud:
        cloud.Add(WhiteOrGrey(colours[i]));
        break;
      case TTruth::Mixed:
        break;
    }
  }
  // The land mask is resolved to about 2 km and the render looks at four points a word, so a
  // word the render saw whole as one kind may touch the other kind in the mask: a few per mille
  // along the coasts.
  for (const auto& [name, t] : {std::pair{"sea", sea}, {"land", land}, {"cloud", cloud}}) {
    EXPECT_GT(t.Seen, 10000) << name;
    EXPECT_LT(t.Wrong, t.Seen / 200) << name << ": " << t.Wrong << " of " << t.Seen;
  }
}

TEST(Mcir, ClearSeaMuchColderAtOneEndOfThePassIsStillSeaNotCloud) {
  // The last minute's ground 35 K colder, as the sea of high latitudes is beside the
  // subtropics': 242 K, colder than the cloud of the first minute.
  const TPass& pass = CloudyPass();
  const std::vector<float>& infrared = pass.Earth.Infrared.Grey;
  std::vector<float> kelvin(infrared.size());
  for (size_t i = 0; i < kelvin.size(); ++i) {
    const bool late = i / kWords >= 240;
    kelvin[i] = static_cast<float>(SceneKelvin(infrared[i]) - (late ? 35.0 : 0.0));
  }
  const maps::TAptGeometry geometry(pass.Position, kStart, kLines, 0);
  const std::vector<TRgb> colours = McirColours(*MapData().Land, geometry, kelvin, kLines);
  TTally early_sea, late_sea, late_cloud;
  for (size_t i = 0; i < colours.size(); ++i) {
    const size_t line = i / kWords;
    const TTruth truth = Truth(infrared[i]);
    if (line < 60 && truth == TTruth::Sea) early_sea.Add(Blue(colours[i]));
    if (line >= 300 && truth == TTruth::Sea) late_sea.Add(Blue(colours[i]));
    if (line >= 300 && truth == TTruth::Cloud) late_cloud.Add(WhiteOrGrey(colours[i]));
  }
  for (const auto& [name, t] :
       {std::pair{"early sea", early_sea}, {"late sea", late_sea}, {"late cloud", late_cloud}}) {
    EXPECT_GT(t.Seen, 1000) << name;
    EXPECT_LT(t.Wrong, t.Seen / 200) << name << ": " << t.Wrong << " of " << t.Seen;
  }
}

TEST(Mcir, WordsWithoutATemperatureAreBlack) {
  const TPass& pass = CloudyPass();
  std::vector<float> kelvin(pass.Earth.Infrared.Grey.size(), std::nanf(""));
  for (size_t i = 0; i < kelvin.size(); i += 2) kelvin[i] = 280.0f;
  const maps::TAptGeometry geometry(pass.Position, kStart, kLines, 0);
  const std::vector<TRgb> colours = McirColours(*MapData().Land, geometry, kelvin, kLines);
  for (size_t i = 1; i < colours.size(); i += 2) ASSERT_EQ(colours[i], (TRgb{0, 0, 0})) << i;
  EXPECT_NE(colours[0], (TRgb{0, 0, 0}));
}

}  // namespace
}  // namespace pellmark::decoder
