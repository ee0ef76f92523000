// The GeoTIFF writer read back through GDAL: cells, georeferencing, no-data and metadata as
// written, for both kinds of band; a file that is there kept when asked; bad input refused
// with the path named and nothing left behind.
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "image/ImageError.hpp"
#include "maps/GeoTiff.hpp"
#include "support/ImageFiles.hpp"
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

TEST(GeoTiff, ColourCellsReadBackAsThreeRgbBandsEachWithTheNoData) {
  test::TempDir dir;
  // Each channel differs from the others in every cell, so bands swapped or strided wrongly
  // cannot read back as written.
  const std::vector<TRgbCell> cells{{0, 0, 0},    {1, 2, 3},     {200, 100, 50},
                                    {10, 20, 30}, {255, 1, 128}, {7, 9, 11}};
  const fs::path path = dir / "colour.tif";
  WriteGeoTiff(path.string(), kGrid, cells, 0, kItems);
  GDALAllRegister();
  GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(GDALGetRasterCount(d), 3);
  double transform[6];
  ASSERT_EQ(GDALGetGeoTransform(d, transform), CE_None);
  EXPECT_EQ(transform[0], kGrid.West);
  EXPECT_EQ(transform[5], -kGrid.Step);
  EXPECT_STREQ(GDALGetMetadataItem(d, "SATELLITE", nullptr), "NOAA 18");
  const GDALColorInterp interp[3] = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand};
  for (int b = 0; b < 3; ++b) {
    GDALRasterBandH band = GDALGetRasterBand(d, b + 1);
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Byte);
    EXPECT_EQ(GDALGetRasterColorInterpretation(band), interp[b]) << b;
    int has = 0;
    EXPECT_EQ(GDALGetRasterNoDataValue(band, &has), 0);
    EXPECT_TRUE(has);
    std::vector<uint8_t> back(cells.size());
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, kGrid.Width, kGrid.Height, back.data(), kGrid.Width,
                           kGrid.Height, GDT_Byte, 0, 0),
              CE_None);
    for (size_t i = 0; i < cells.size(); ++i)
      EXPECT_EQ(back[i], cells[i][static_cast<size_t>(b)]) << b << " " << i;
  }
  GDALClose(d);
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

TEST(GeoTiff, RastersOfSeveralBandsReadBackWithTheirKindNoDataAndNames) {
  test::TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TGeoRaster floats;
  floats.Grid = kGrid;
  floats.Kind = TCellKind::ckFloat32;
  floats.NoData = std::numeric_limits<double>::quiet_NaN();
  floats.Bands = {{nan, -55.4f, 0.0f, 12.5f, nan, 3.0f}, {nan, 0.0f, 0.5f, 899.5f, nan, 1.0f}};
  floats.Descriptions = {"scan angle", "seconds"};
  floats.Metadata = kItems;
  TGeoRaster wide = floats;
  wide.Kind = TCellKind::ckUInt16;
  wide.NoData = 65535;
  wide.Bands = {{65535, 0, 454, 908, 65535, 1}, {65535, 0, 1, 1799, 65535, 65534}};
  TGeoRaster rgb;
  rgb.Grid = kGrid;
  rgb.Bands = {{0, 1, 2, 3, 4, 255}, {9, 9, 9, 9, 9, 9}, {0, 0, 0, 7, 7, 7}};
  rgb.Metadata = kItems;
  for (const TGeoRaster* written : {&floats, &wide, &rgb}) {
    const std::string path =
        (dir / ("kind" + std::to_string(static_cast<int>(written->Kind)) + ".tif")).string();
    WriteGeoTiff(path, *written);
    const TGeoRaster back = ReadGeoTiff(path);
    SCOPED_TRACE(path);
    EXPECT_EQ(back.Kind, written->Kind);
    EXPECT_EQ(back.NoData == written->NoData, !std::isnan(written->NoData));
    EXPECT_EQ(back.Grid.West, kGrid.West);
    EXPECT_EQ(back.Grid.North, kGrid.North);
    EXPECT_EQ(back.Grid.Step, kGrid.Step);
    EXPECT_EQ(back.Grid.Width, kGrid.Width);
    EXPECT_EQ(back.Grid.Height, kGrid.Height);
    EXPECT_EQ(std::isnan(back.NoData), std::isnan(written->NoData));
    ASSERT_EQ(back.Bands.size(), written->Bands.size());
    for (size_t b = 0; b < back.Bands.size(); ++b)
      for (size_t i = 0; i < back.Bands[b].size(); ++i) {
        const float w = written->Bands[b][i], r = back.Bands[b][i];
        EXPECT_TRUE(w == r || (std::isnan(w) && std::isnan(r))) << b << " " << i << ": " << r;
        EXPECT_EQ(back.IsNoData(r), written->IsNoData(w));
      }
    if (written != &rgb) {
      EXPECT_EQ(back.Descriptions, written->Descriptions);
    }
    EXPECT_EQ(MetadataValue(back.Metadata, "START"), "2024-03-01 09:14:23 UTC");
  }
}

TEST(GeoTiff, ReadingRefusesWhatIsNotALatLonRasterNamingThePath) {
  test::TempDir dir;
  const fs::path junk = test::WriteFile(dir / "junk.tif", "II*\0 not a tiff at all");
  const fs::path missing = dir / "missing.tif";
  // A raster GDAL reads but without a latitude/longitude grid: a plain PNG.
  const fs::path png = dir / "plain.png";
  test::WriteGreyPng(png, 2, 2, {1, 2, 3, 4});
  for (const fs::path& path : {junk, missing, png}) {
    try {
      (void)ReadGeoTiff(path.string());
      ADD_FAILURE() << path << ": no error";
    } catch (const image::EImageError& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace pellmark::maps
