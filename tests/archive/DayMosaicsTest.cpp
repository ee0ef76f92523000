// A destination's projected passes composed into each day's mosaics: one file set a product
// and day, opened by GDAL's own gdalinfo and read back strictly; the same files from a second
// run and from a run over the same destination afresh; a day whose pass is newer made anew;
// a damaged pass left out with its name.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "archive/DayMosaics.hpp"
#include "maps/CircularOrbit.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/Mosaic.hpp"
#include "orbit/UtcTime.hpp"
#include "support/ImageFiles.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::archive {
namespace {

namespace fs = std::filesystem;

constexpr double kDay = 1709251200;  // 2024-03-01 00:00 UTC

// A pass projected into `folder` as the decoder names its files: the scan raster and channel A
// of one grey, with the pass's start.
void WritePass(const fs::path& folder, const std::string& name, double node_deg, double start, uint8_t grey) {
  maps::test::TCircularOrbit orbit = maps::test::TCircularOrbit::Southbound();
  orbit.NodeDeg = node_deg;
  const maps::TAptGeometry geometry(orbit, 0, 240, 0);
  const maps::TSwathProjection projection(geometry);
  fs::create_directories(folder);
  const maps::TMetadata items{{"SATELLITE", "NOAA 19"},
                              {"START", pellmark::orbit::TUtcTime::FromUnixSeconds(start).Text() + " UTC"}};
  maps::TGeoRaster scan = maps::ScanRaster(projection);
  scan.Metadata = items;
  maps::WriteGeoTiff((folder / (name + "-scan.tif")).string(), scan);
  std::vector<uint8_t> cells;
  const std::vector<float> field(projection.Sources().size());
  projection.Gather(
      field.data(), uint8_t{0}, [grey](float) { return grey; }, cells);
  maps::TMetadata product = items;
  product.emplace_back("PRODUCT", "channel A");
  maps::WriteGeoTiff((folder / (name + "-channel-a.tif")).string(), projection.Grid(), cells, 0, product);
}

Json::Value GdalInfo(const fs::path& path) {
  const test::TProcessRun info = test::RunProcess({{GDALINFO_EXE, "-json", path.string()}, {}, {}});
  EXPECT_EQ(info.ExitCode, 0) << info.Err;
  Json::Value json;
  std::istringstream text(info.Out);
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &json, &errors)) << errors;
  return json;
}

TEST(DayMosaics, EachDayAndProductGetsItsMosaicTheSameFromEveryRun) {
  test::TempDir dir;
  const fs::path dest = dir / "dest";
  // Two passes of 1 March in different folders, one of 2 March, and a damaged one.
  WritePass(dest / "2024", "03010914", 10, kDay + 9 * 3600, 80);
  WritePass(dest / "2024" / "b", "03011052", 0, kDay + 11 * 3600, 160);
  WritePass(dest / "2024", "03020901", 5, kDay + 86400 + 9 * 3600, 40);
  test::WriteFile(dest / "2024" / "03011230-scan.tif", "not a raster");
  maps::TMapData map;
  map.Grid = maps::Graticule(10, 0.5);

  const TMosaicOutcome first = WriteDayMosaics(dest.string(), &map);
  EXPECT_EQ(first.Days, 2u);
  EXPECT_EQ(first.Composed, 2u);
  ASSERT_EQ(first.Problems.size(), 1u);
  EXPECT_NE(first.Problems[0].find("03011230-scan.tif"), std::string::npos) << first.Problems[0];
  const fs::path mosaics = dest / "mosaics";
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(mosaics))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2024-03-01-channel-a.png", "2024-03-01-channel-a.tif",
                                             "2024-03-01-map-overlay.png", "2024-03-02-channel-a.png",
                                             "2024-03-02-channel-a.tif", "2024-03-02-map-overlay.png"}));

  const Json::Value json = GdalInfo(mosaics / "2024-03-01-channel-a.tif");
  EXPECT_EQ(json["driverShortName"].asString(), "GTiff");
  EXPECT_NE(json["coordinateSystem"]["wkt"].asString().find("ID[\"EPSG\",4326]"), std::string::npos);
  ASSERT_EQ(json["bands"].size(), 1u);
  EXPECT_EQ(json["bands"][0]["type"].asString(), "Byte");
  EXPECT_EQ(json["bands"][0]["noDataValue"].asDouble(), 0);
  const Json::Value& items = json["metadata"][""];
  EXPECT_EQ(items["DAY"].asString(), "2024-03-01");
  EXPECT_EQ(items["PASSES"].asString(), "2");
  EXPECT_EQ(items["PRODUCT"].asString(), "channel A");
  EXPECT_FALSE(items.isMember("START"));

  // The picture is the mosaic's grid, with both passes' greys and the unseen black.
  const maps::TGeoRaster mosaic = maps::ReadGeoTiff((mosaics / "2024-03-01-channel-a.tif").string());
  const fs::path png = mosaics / "2024-03-01-channel-a.png";
  const image::TImage picture = test::ReadImageFile(png);
  EXPECT_EQ(picture.Width, mosaic.Grid.Width);
  EXPECT_EQ(picture.Height, mosaic.Grid.Height);
  const std::vector<uint8_t> grey = test::GreyBytes(picture, png);
  for (const uint8_t value : {0, 80, 160})
    EXPECT_NE(std::find(grey.begin(), grey.end(), value), grey.end()) << int(value);
  ASSERT_EQ(grey.size(), mosaic.Bands[0].size());
  for (size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(grey[i], mosaic.Bands[0][i]) << i;
  const image::TImage overlay = test::ReadImageFile(mosaics / "2024-03-01-map-overlay.png");
  EXPECT_EQ(overlay.Channels, 4);
  EXPECT_EQ(overlay.Width, mosaic.Grid.Width);

  // Again: nothing to do. Afresh: the same bytes.
  const std::string tif = test::ReadFile(mosaics / "2024-03-01-channel-a.tif");
  const std::string drawn = test::ReadFile(png);
  const TMosaicOutcome second = WriteDayMosaics(dest.string(), &map);
  EXPECT_EQ(second.Composed, 0u);
  EXPECT_TRUE(second.Written.empty());
  fs::remove_all(mosaics);
  EXPECT_EQ(WriteDayMosaics(dest.string(), &map).Composed, 2u);
  EXPECT_EQ(test::ReadFile(mosaics / "2024-03-01-channel-a.tif"), tif);
  EXPECT_EQ(test::ReadFile(png), drawn);

  // A pass decoded again later: its day is made anew, the other left.
  WritePass(dest / "2024", "03020901", 5, kDay + 86400 + 9 * 3600, 90);
  // (Later than the mosaic however coarse the file system's clock.)
  fs::last_write_time(dest / "2024" / "03020901-channel-a.tif",
                      fs::last_write_time(mosaics / "2024-03-02-channel-a.tif") + std::chrono::seconds(1));
  const TMosaicOutcome third = WriteDayMosaics(dest.string(), &map);
  EXPECT_EQ(third.Composed, 1u);
  const maps::TGeoRaster second_day = maps::ReadGeoTiff((mosaics / "2024-03-02-channel-a.tif").string());
  EXPECT_NE(std::find(second_day.Bands[0].begin(), second_day.Bands[0].end(), 90.0f),
            second_day.Bands[0].end());
}

}  // namespace
}  // namespace pellmark::archive
