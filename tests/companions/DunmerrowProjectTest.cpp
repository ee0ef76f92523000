// dunmerrow --project from end to end: a pass rendered over the coastlines is decoded, placed
// and laid onto a latitude/longitude grid, and the GeoTIFF files are read back through GDAL and
// opened by GDAL's own gdalinfo: land and sea lie where the land mask has them, the files are
// georeferenced, mark the unseen cells and carry the pass's facts; and without the map's orbit
// there is a note and no file.
#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/time.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "companions/CompanionSupport.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/MapData.hpp"
#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "support/ElementSets.hpp"
#include "support/ImageFiles.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"
#include "synth/Earth.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;

constexpr double kDay = 1709251200;  // 2024-03-01 00:00 UTC
constexpr double kTrueStart = kDay + 9 * 3600 + 14 * 60 + 23;
constexpr int kLines = 300;

const maps::TMapData& MapData() {
  static const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  return data;
}

struct TRaster {
  int Width = 0, Height = 0;
  double Transform[6] = {};
  double NoData = -1;
  bool HasNoData = false;
  GDALDataType Type = GDT_Unknown;
  std::vector<double> Cells;
  std::string Item(const char* key) const {
    const auto at = Items.find(key);
    return at == Items.end() ? "" : at->second;
  }
  std::map<std::string, std::string> Items;
};

TRaster ReadRaster(const fs::path& path) {
  GDALAllRegister();
  TRaster r;
  GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
  if (d == nullptr) {
    ADD_FAILURE() << "GDAL cannot open " << path;
    return r;
  }
  r.Width = GDALGetRasterXSize(d);
  r.Height = GDALGetRasterYSize(d);
  GDALGetGeoTransform(d, r.Transform);
  GDALRasterBandH band = GDALGetRasterBand(d, 1);
  int has = 0;
  r.NoData = GDALGetRasterNoDataValue(band, &has);
  r.HasNoData = has != 0;
  r.Type = GDALGetRasterDataType(band);
  r.Cells.resize(static_cast<size_t>(r.Width) * r.Height);
  EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, r.Width, r.Height, r.Cells.data(), r.Width, r.Height,
                         GDT_Float64, 0, 0),
            CE_None);
  for (char** item = GDALGetMetadata(d, nullptr); item != nullptr && *item != nullptr; ++item) {
    const std::string text = *item;
    const size_t eq = text.find('=');
    if (eq != std::string::npos) r.Items[text.substr(0, eq)] = text.substr(eq + 1);
  }
  GDALClose(d);
  return r;
}

class DunmerrowProject : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("QUENMOOR_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    WriteFile(dir_ / "noaa.tle", test::kNoaa19Elements);
  }

  // The cloudless pass, recorded once for the file's tests.
  static const fs::path& Recording() {
    static const fs::path wav = [] {
      const fs::path path = fs::temp_directory_path() / ("pellmark-project-" + std::to_string(::getpid())) /
                            "2024" / "03010914.wav";
      const orbit::TElementSet set = orbit::ParseElementSet(kNoaa19Line1, kNoaa19Line2, "NOAA 19");
      const synth::TEarthPictures earth =
          synth::RenderEarth(*MapData().Land, maps::OrbitPosition(set), kTrueStart, kLines + 4, std::nullopt);
      synth::TSynthOptions options;
      options.Duration = kLines / 2.0;
      options.SnrDb = 20;
      options.Picture = &earth.Visible;
      options.PictureB = &earth.Infrared;
      fs::create_directories(path.parent_path());
      WriteRecording(path, options);
      const timeval times[2] = {{static_cast<time_t>(kTrueStart + kLines / 2), 0},
                                {static_cast<time_t>(kTrueStart + kLines / 2), 0}};
      ::utimes(path.c_str(), times);
      return path;
    }();
    return wav;
  }
  static void TearDownTestSuite() {
    std::error_code error;
    fs::remove_all(fs::temp_directory_path() / ("pellmark-project-" + std::to_string(::getpid())), error);
  }

  TempDir dir_;
};

TEST_F(DunmerrowProject, LandAndSeaLieWithinACellOfWhereTheMaskHasThem) {
  const fs::path png = dir_ / "out" / "03010914.png";
  fs::create_directories(png.parent_path());
  const TProgramRun run =
      RunDunmerrow({"--tle", (dir_ / "noaa.tle").string(), "--map-resolution", "l", "--project",
                    Recording().string(), png.string(), "S M:NOAA19 P:temperature"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* name :
       {"03010914-channel-a.tif", "03010914-channel-b.tif", "03010914-temperature.tif", "03010914-scan.tif"})
    EXPECT_NE(run.Out.find((dir_ / "out" / name).string()), std::string::npos) << run.Out;

  const TRaster visible = ReadRaster(dir_ / "out" / "03010914-channel-a.tif");
  ASSERT_GT(visible.Width, 100);
  EXPECT_EQ(visible.Type, GDT_Byte);
  ASSERT_TRUE(visible.HasNoData);
  EXPECT_EQ(visible.NoData, 0);
  const double step = visible.Transform[1];
  EXPECT_EQ(visible.Transform[5], -step);
  EXPECT_EQ(visible.Transform[2], 0);
  const maps::TLandMask& land = *MapData().Land;
  // Cells whose whole neighbourhood, a cell each way, is one kind must show that kind: a
  // picture placed more than a cell off puts sea on the land along every coast.
  int judged = 0, wrong = 0, land_cells = 0, sea_cells = 0, unseen = 0;
  for (int row = 0; row < visible.Height; ++row) {
    for (int col = 0; col < visible.Width; ++col) {
      const double grey = visible.Cells[static_cast<size_t>(row) * visible.Width + col];
      if (grey == visible.NoData) {
        ++unseen;
        continue;
      }
      const double lon = visible.Transform[0] + (col + 0.5) * step;
      const double lat = visible.Transform[3] - (row + 0.5) * step;
      const bool here = land.IsLand(lat, lon);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy)
        for (int dx = -1; dx <= 1 && uniform; ++dx)
          uniform = land.IsLand(lat + dy * step, lon + dx * step) == here;
      if (!uniform) continue;
      ++judged;
      (here ? land_cells : sea_cells)++;
      // Sea renders at 0.08, land at 0.6 of the visible scale.
      wrong += (grey > 100) != here;
    }
  }
  EXPECT_GT(land_cells, 2000);
  EXPECT_GT(sea_cells, 2000);
  EXPECT_GT(unseen, 0);
  EXPECT_LT(wrong, judged / 1000) << wrong << " of " << judged;

  const TRaster kelvin = ReadRaster(dir_ / "out" / "03010914-temperature.tif");
  EXPECT_EQ(kelvin.Type, GDT_Float32);
  EXPECT_EQ(kelvin.NoData, 0);
  EXPECT_EQ(kelvin.Item("UNIT"), "K");
  EXPECT_EQ(kelvin.Width, visible.Width);
  size_t odd = 0;
  for (size_t i = 0; i < kelvin.Cells.size(); ++i) {
    // The same cells seen in every file of the pass, with temperatures of the Earth.
    EXPECT_EQ(kelvin.Cells[i] == 0, visible.Cells[i] == 0) << i;
    if (kelvin.Cells[i] != 0) odd += kelvin.Cells[i] < 180 || kelvin.Cells[i] > 340;
  }
  EXPECT_EQ(odd, 0u);

  // How each cell was seen: on the same grid, seen where the pictures are, by words of the
  // whole field and the kept lines.
  const maps::TGeoRaster scan = maps::ReadGeoTiff((dir_ / "out" / "03010914-scan.tif").string());
  ASSERT_EQ(scan.Bands.size(), 2u);
  EXPECT_EQ(scan.Kind, maps::TCellKind::ckUInt16);
  EXPECT_EQ(scan.Grid.Width, visible.Width);
  EXPECT_EQ(scan.Grid.Step, step);
  float least = maps::kFieldWords, most = 0, last = 0;
  size_t mismatched = 0;
  for (size_t i = 0; i < scan.Bands[0].size(); ++i) {
    const float word = scan.Bands[0][i];
    mismatched += scan.IsNoData(word) != (visible.Cells[i] == 0);
    if (scan.IsNoData(word)) continue;
    least = std::min(least, word);
    most = std::max(most, word);
    last = std::max(last, scan.Bands[1][i]);
  }
  EXPECT_EQ(mismatched, 0u);
  EXPECT_LT(least, 5);
  EXPECT_GT(most, maps::kFieldWords - 6);
  EXPECT_GT(last, kLines - 40);
  EXPECT_LT(last, kLines);
}

// The colour products' files: three bands of bytes read as RGB, each with the no-data value,
// on the channels' grid, seen where the channels are.
struct TColourRaster {
  TRaster Bands[3];
  bool Rgb = false;
};

TColourRaster ReadColourRaster(const fs::path& path) {
  TColourRaster c;
  GDALAllRegister();
  GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
  if (d == nullptr) {
    ADD_FAILURE() << "GDAL cannot open " << path;
    return c;
  }
  EXPECT_EQ(GDALGetRasterCount(d), 3) << path;
  c.Rgb = GDALGetRasterCount(d) == 3 &&
          GDALGetRasterColorInterpretation(GDALGetRasterBand(d, 1)) == GCI_RedBand &&
          GDALGetRasterColorInterpretation(GDALGetRasterBand(d, 2)) == GCI_GreenBand &&
          GDALGetRasterColorInterpretation(GDALGetRasterBand(d, 3)) == GCI_BlueBand;
  GDALClose(d);
  c.Bands[0] = ReadRaster(path);
  for (int b = 1; b < 3; ++b) {
    d = GDALOpen(path.c_str(), GA_ReadOnly);
    GDALRasterBandH band = GDALGetRasterBand(d, b + 1);
    TRaster& r = c.Bands[b];
    r.Width = GDALGetRasterXSize(d), r.Height = GDALGetRasterYSize(d);
    int has = 0;
    r.NoData = GDALGetRasterNoDataValue(band, &has);
    r.HasNoData = has != 0;
    r.Type = GDALGetRasterDataType(band);
    r.Cells.resize(static_cast<size_t>(r.Width) * r.Height);
    EXPECT_EQ(GDALRasterIO(band, GF_Read, 0, 0, r.Width, r.Height, r.Cells.data(), r.Width, r.Height,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(d);
  }
  return c;
}

TEST_F(DunmerrowProject, ColourProductsAndMapColouredInfraredAsRgbOnTheChannelsGrid) {
  const fs::path png = dir_ / "03010914.png";
  const TProgramRun run =
      RunDunmerrow({"--tle", (dir_ / "noaa.tle").string(), "--map-resolution", "l", "--project",
                    Recording().string(), png.string(), "S M:NOAA19 P:thermal,colour,mcir"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // The mcir picture in the scan geometry, read to its end, cropped as the other products.
  const image::TImage mcir_png = ReadImageFile(dir_ / "03010914-mcir.png");
  const image::TImage colour_png = ReadImageFile(dir_ / "03010914-colour.png");
  EXPECT_EQ(mcir_png.Width, 909u);
  EXPECT_EQ(mcir_png.Channels, 3);
  EXPECT_EQ(mcir_png.Height, colour_png.Height);
  // Only the products asked for: no temperature file.
  EXPECT_FALSE(fs::exists(dir_ / "03010914-temperature.tif"));

  const TRaster channel = ReadRaster(dir_ / "03010914-channel-a.tif");
  const maps::TLandMask& land = *MapData().Land;
  const struct {
    const char* Name;
    const char* Product;
  } files[] = {{"03010914-thermal.tif", "thermal"},
               {"03010914-colour.tif", "false colour"},
               {"03010914-mcir.tif", "map-coloured infrared"}};
  for (const auto& f : files) {
    EXPECT_NE(run.Out.find((dir_ / f.Name).string()), std::string::npos) << run.Out;
    const TColourRaster c = ReadColourRaster(dir_ / f.Name);
    EXPECT_TRUE(c.Rgb) << f.Name;
    for (const TRaster& band : c.Bands) {
      EXPECT_EQ(band.Type, GDT_Byte) << f.Name;
      EXPECT_TRUE(band.HasNoData) << f.Name;
      EXPECT_EQ(band.NoData, 0) << f.Name;
      ASSERT_EQ(band.Width, channel.Width) << f.Name;
      ASSERT_EQ(band.Height, channel.Height) << f.Name;
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.Bands[0].Transform[i], channel.Transform[i]) << f.Name;
    EXPECT_EQ(c.Bands[0].Item("PRODUCT"), f.Product);
    EXPECT_EQ(c.Bands[0].Item("SATELLITE"), "NOAA 19");
    EXPECT_EQ(c.Bands[0].Item("START"), channel.Item("START"));
    size_t differ = 0;
    for (size_t i = 0; i < channel.Cells.size(); ++i) {
      const bool unseen = c.Bands[0].Cells[i] == 0 && c.Bands[1].Cells[i] == 0 && c.Bands[2].Cells[i] == 0;
      differ += unseen != (channel.Cells[i] == 0);
    }
    // The thermal and mcir words without a temperature (the lines' first and last words may
    // have none) are unseen there.
    EXPECT_LT(differ, channel.Cells.size() / 500) << f.Name;
  }

  // On the map: cells whose neighbourhood is all sea come out blue, all land green to brown.
  const TColourRaster mcir = ReadColourRaster(dir_ / "03010914-mcir.tif");
  const double step = channel.Transform[1];
  int sea = 0, sea_wrong = 0, ground = 0, ground_wrong = 0;
  for (int row = 0; row < channel.Height; ++row) {
    for (int col = 0; col < channel.Width; ++col) {
      const size_t i = static_cast<size_t>(row) * channel.Width + col;
      const double r = mcir.Bands[0].Cells[i], g = mcir.Bands[1].Cells[i], b = mcir.Bands[2].Cells[i];
      if (r == 0 && g == 0 && b == 0) continue;
      const double lon = channel.Transform[0] + (col + 0.5) * step;
      const double lat = channel.Transform[3] - (row + 0.5) * step;
      const bool here = land.IsLand(lat, lon);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy)
        for (int dx = -1; dx <= 1 && uniform; ++dx)
          uniform = land.IsLand(lat + dy * step, lon + dx * step) == here;
      if (!uniform) continue;
      if (here) {
        ++ground;
        ground_wrong += !(g > b + 30 && r + 20 > b);
      } else {
        ++sea;
        sea_wrong += !(b > r + 60 && b > g + 40);
      }
    }
  }
  EXPECT_GT(sea, 2000);
  EXPECT_GT(ground, 2000);
  // A few cells at the swath's edge and in the last lines read a little cold and are tinted
  // as thin cloud.
  EXPECT_LT(sea_wrong, sea / 100) << sea_wrong << " of " << sea;
  EXPECT_LT(ground_wrong, ground / 100) << ground_wrong << " of " << ground;

  const TProcessRun info =
      RunProcess({{GDALINFO_EXE, "-json", (dir_ / "03010914-mcir.tif").string()}, {}, {}});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  Json::Value json;
  std::istringstream text(info.Out);
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &json, &errors)) << errors;
  EXPECT_NE(json["coordinateSystem"]["wkt"].asString().find("ID[\"EPSG\",4326]"), std::string::npos);
  ASSERT_EQ(json["bands"].size(), 3u);
  const char* interpretations[] = {"Red", "Green", "Blue"};
  for (Json::ArrayIndex b = 0; b < 3; ++b) {
    EXPECT_EQ(json["bands"][b]["type"].asString(), "Byte");
    EXPECT_EQ(json["bands"][b]["noDataValue"].asDouble(), 0);
    EXPECT_EQ(json["bands"][b]["colorInterpretation"].asString(), interpretations[b]);
  }
  EXPECT_EQ(json["metadata"][""]["PRODUCT"].asString(), "map-coloured infrared");
}

TEST_F(DunmerrowProject, GdalinfoOpensTheFileWithItsReferenceNoDataAndThePassFacts) {
  const fs::path png = dir_ / "03010914.png";
  const TProgramRun run = RunDunmerrow({"--tle", (dir_ / "noaa.tle").string(), "--map-resolution", "l",
                                        "--project", Recording().string(), png.string(), "S M:NOAA19"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  // Without the temperature product, the channels alone.
  EXPECT_FALSE(fs::exists(dir_ / "03010914-temperature.tif"));
  const TProcessRun info =
      RunProcess({{GDALINFO_EXE, "-json", (dir_ / "03010914-channel-b.tif").string()}, {}, {}});
  ASSERT_EQ(info.ExitCode, 0) << info.Err;
  Json::Value json;
  std::istringstream text(info.Out);
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &json, &errors)) << errors;
  EXPECT_EQ(json["driverShortName"].asString(), "GTiff");
  EXPECT_NE(json["coordinateSystem"]["wkt"].asString().find("ID[\"EPSG\",4326]"), std::string::npos);
  ASSERT_EQ(json["geoTransform"].size(), 6u);
  EXPECT_GT(json["geoTransform"][1].asDouble(), 0.02);
  EXPECT_LT(json["geoTransform"][1].asDouble(), 0.05);
  const Json::Value& band = json["bands"][0];
  EXPECT_EQ(band["type"].asString(), "Byte");
  EXPECT_EQ(band["noDataValue"].asDouble(), 0);
  const Json::Value& items = json["metadata"][""];
  EXPECT_EQ(items["SATELLITE"].asString(), "NOAA 19");
  EXPECT_EQ(items["PRODUCT"].asString(), "channel B");
  // The first line kept, placed to the second; the element set's epoch as the file holds it.
  EXPECT_EQ(items["START"].asString().substr(0, 16), "2024-03-01 09:14") << items["START"];
  EXPECT_EQ(items["ELEMENT_SET_EPOCH"].asString().substr(0, 10),
            orbit::ParseElementSet(kNoaa19Line1, kNoaa19Line2, "NOAA 19").Epoch.DateText());
}

TEST_F(DunmerrowProject, ANoteAndNoFileWithoutTheMapsOrbit) {
  // No element set for the satellite: the picture, and no projected file.
  const fs::path png = dir_ / "a.png";
  const TProgramRun run = RunDunmerrow({"--tle", (dir_ / "noaa.tle").string(), "--project",
                                        Recording().string(), png.string(), "S M:NOAA15 P:mcir"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_TRUE(fs::exists(png));
  // Map-coloured infrared lays the land mask under a placed picture: without the map, none.
  EXPECT_NE(run.Err.find("-mcir.png not written: map-coloured infrared lays the land mask under the picture"),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "a-mcir.png"));
  EXPECT_NE(run.Err.find("no projected pictures: the map's orbit and placement are not known"),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "a-channel-a.tif"));
  EXPECT_FALSE(fs::exists(dir_ / "a-channel-b.tif"));
  EXPECT_EQ(RunDunmerrow({"--project", "--no-map", Recording().string(), (dir_ / "b.png").string()}).ExitCode,
            2);
}

}  // namespace
}  // namespace pellmark::test
