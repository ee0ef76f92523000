// The GeoTIFF writer read back through GDAL: cells, georeferencing, no-data and metadata as
// written, for both kinds of band; a file that is there kept when asked; bad input refused
// with the path named and nothing left behind.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <filesystem>

#include "image/ImageError.hpp"
#include "maps/GeoTiff.hpp"
#include "support/TempDir.hpp"

namespace pellmark::maps {
namespace {

namespace fs = std::filesystem;

const TLatLonGrid kGrid{-179.5, 61.25, 0.25, 3, 2};

template <typename T>
void ExpectReadsBack(const fs::path& path, const std::vector<T>& cells, double no_data, GDALDataType type) {
  GDALAllRegister();
  GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GDALGetRasterXSize(d), kGrid.Width);
  EXPECT_EQ(GDALGetRasterYSize(d), kGrid.Height);
  double transform[6];
  ASSERT_EQ(GDALGetGeoTransform(d, transform), CE_None);
  const double expected[6] = {kGrid.West, kGrid.Step, 0, kGrid.North, 0, -kGrid.Step};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(transform[i], expected[i]) << i;
  OGRSpatialReferenceH srs = GDALGetSpatialRef(d);
  ASSERT_NE(srs, nullptr);
  EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "4326");
  EXPECT_STREQ(GDALGetMetadataItem(d, "SATELLITE", nullptr), "NOAA 18");
  EXPECT_STREQ(GDALGetMetadataItem(d, "START", nullptr), "2024-03-01 09:14:23 UTC");
  GDALRasterBandH band = GDALGetRasterBand(d, 1);
  EXPECT_EQ(GDALGetRasterDataType(band), type);
  int has = 0;
  EXPECT_EQ(GDALGetRasterNoDataValue(band, &has), no_data);
  EXPECT_TRUE(has);
  std::vector<T> back(cells.size());
  ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, kGrid.Width, kGrid.Height, back.data(), kGrid.Width,
                         kGrid.Height, type, 0, 0),
            CE_None);
  EXPECT_EQ(back, cells);
  GDALClose(d);
}

const TMetadata kItems{{"SATELLITE", "NOAA 18"}, {"START", "2024-03-01 09:14:23 UTC"}};

TEST(GeoTiff, BothBandKindsReadBackAsWritten) {
  test::TempDir dir;
  const std::vector<uint8_t> grey{0, 1, 128, 254, 255, 7};
  WriteGeoTiff((dir / "grey.tif").string(), kGrid, grey, 0, kItems);
  ExpectReadsBack(dir / "grey.tif", grey, 0, GDT_Byte);
  const std::vector<float> kelvin{0.0f, 211.37f, 288.15f, 303.0625f, 0.0f, 250.5f};
  WriteGeoTiff((dir / "kelvin.tif").string(), kGrid, kelvin, 0.0f, kItems);
  ExpectReadsBack(dir / "kelvin.tif", kelvin, 0, GDT_Float32);
  // A second write replaces the first, and only the files themselves are in the folder.
  WriteGeoTiff((dir / "grey.tif").string(), kGrid, std::vector<uint8_t>(6, 9), 0, kItems);
  ExpectReadsBack(dir / "grey.tif", std::vector<uint8_t>(6, 9), 0, GDT_Byte);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(GeoTiff, KeepsAFileThatIsThereWhenAskedTo) {
  test::TempDir dir;
  const fs::path path = test::WriteFile(dir / "kept.tif", "the user's own");
  try {
    WriteGeoTiff(path.string(), kGrid, std::vector<uint8_t>(6, 3), 0, kItems, true);
    ADD_FAILURE() << "no error";
  } catch (const image::EImageError& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::ReadFile(path), "the user's own");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(GeoTiff, RefusesCellsThatDoNotFillTheGridAndAFolderThatIsNotThere) {
  test::TempDir dir;
  const struct {
    fs::path Path;
    size_t Cells;
  } cases[] = {{dir / "short.tif", 5}, {dir / "long.tif", 7}, {dir / "missing" / "a.tif", 6}};
  for (const auto& c : cases) {
    try {
      WriteGeoTiff(c.Path.string(), kGrid, std::vector<uint8_t>(c.Cells, 3), 0, kItems);
      ADD_FAILURE() << c.Path << ": no error";
    } catch (const image::EImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Path.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
}  // namespace pellmark::maps
