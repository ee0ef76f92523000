// The map and the projection of a Meteor-M LRPT pass against a rendered truth: a pass over
// Europe whose every pixel shows the land mask where the MSU-MR's scan geometry puts it,
// compressed into image packets stamped by the satellite's clock, assembled as the decoder
// assembles them and placed by those stamps alone. The coasts drawn on the picture lie on its
// land and sea edges, and the projected channel read back through GDAL shows land where the
// land mask has land, cell by cell.
#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoder/LrptMap.hpp"
#include "decoder/MapImages.hpp"
#include "lrpt/ScanEncoder.hpp"
#include "lrpt/ScanTime.hpp"
#include "maps/CircularOrbit.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/Projection.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"

namespace pellmark::decoder {
namespace {

// 2026-03-05 09:00:00 UTC, when the orbit below is at its time 0.
constexpr double kEpoch = 1772701200.0;
constexpr int kLines = 48;  // of 8 rows: about a minute of the pass
constexpr int kRows = kLines * lrpt::kRowsPerLine;
constexpr int kWidth = lrpt::kPixelsPerLine;
constexpr uint8_t kLand = 200, kSea = 40;

const maps::TMapData& LowData() {
  static const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  return data;
}

// The sea's coasts, the borders and the graticule: the shores of lakes and islands narrower
// than the mask's cells would count against the coasts' match.
const maps::TMapData& SeaData() {
  static const maps::TMapData data = [] {
    maps::TMapData sea;
    for (const maps::TPolyline& line : LowData().Coast) {
      if (line.Level == 1) sea.Coast.push_back(line);
    }
    sea.Grid = LowData().Grid;
    sea.Borders = LowData().Borders;
    return sea;
  }();
  return data;
}

maps::TPositionAt Orbit() {
  // Heading south over the North Sea and the Low Countries.
  maps::test::TCircularOrbit orbit = maps::test::TCircularOrbit::Southbound();
  orbit.RadiusKm = 6378.137 + 830.0;
  orbit.NodeDeg = 190.0;
  orbit.PhaseDeg = 125.0;
  return [orbit](double t) { return orbit(t - kEpoch); };
}

struct TRenderedPass {
  double Start = kEpoch + 37.125;  // row 0, the truth
  std::vector<uint8_t> Land;       // per pixel: 1 land, 0 sea, 255 the look misses
  lrpt::TChannelAssembler Channels;

  TRenderedPass() {
    const maps::TScanGeometry truth(maps::kMsuMrLrpt, Orbit(), Start, kRows, 0);
    Land = maps::LandRows(*LowData().Land, truth, 0, 1, kRows, 1);
    lrpt::TScanEncoder encoder(90, 500);
    std::vector<uint8_t> rows(static_cast<size_t>(lrpt::kRowsPerLine) * kWidth);
    std::vector<lrpt::TEncodedPacket> packets;
    for (int line = 0; line < kLines; ++line) {
      for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t v = Land[static_cast<size_t>(line) * rows.size() + i];
        rows[i] = v == 1 ? kLand : kSea;
      }
      const lrpt::TScanChannel scan[] = {{1, rows}, {2, rows}, {3, rows}};
      packets.clear();
      encoder.Encode(scan, packets);
      const uint32_t stamp = lrpt::StampMilliseconds(truth.LineTime(line * lrpt::kRowsPerLine));
      for (const lrpt::TEncodedPacket& p : packets)
        Channels.Add(lrpt::TImagePacket{p.apid, p.sequence_count, stamp, p.data});
    }
  }
  // Whether the truth shows both land and sea within `reach` pixels of a row and column.
  bool OnEdge(int row, int column, int reach) const {
    bool land = false, sea = false;
    for (int r = std::max(0, row - reach); r <= std::min(kRows - 1, row + reach); ++r) {
      for (int c = std::max(0, column - reach); c <= std::min(kWidth - 1, column + reach); ++c) {
        const uint8_t v = Land[static_cast<size_t>(r) * kWidth + static_cast<size_t>(c)];
        land |= v == 1;
        sea |= v == 0;
      }
    }
    return land && sea;
  }
};

const TRenderedPass& Pass() {
  static const TRenderedPass pass;
  return pass;
}

TMapRequest Request() {
  TMapRequest request;
  request.Data = &SeaData();
  request.Position = Orbit();
  request.NominalStart = kEpoch;  // the name's minute: the pass began 37 s into it
  request.Satellite = "METEOR-M2 3";
  request.ElementEpoch = kEpoch - 86400;
  return request;
}

// The land mask resolves latitude to some 1.9 km, so a coast pixel is on the picture's coast
// when land and sea both lie within 3 pixels; half a second off (3 rows) already fails.
constexpr int kReach = 3;

// As received and turned by 180° for display (as a northbound pass is shown): the map turns
// with the picture.
TEST(LrptMap, CoastsDrawnFromThePacketsTimeStampsLieOnThePicturesCoasts) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "as received");
    const test::TempDir dir;
    const std::string output = dir / "pass.png";
    std::vector<std::string> warnings;
    const TLrptMapResult result = WriteLrptMap(output, Request(), Pass().Channels, turned, {}, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_NEAR(result.Start, Pass().Start, 0.002);
    EXPECT_NEAR(result.SecondsPerRow, lrpt::kSecondsPerRow, 1e-6);
    EXPECT_NE(result.Placement.find("time stamps"), std::string::npos) << result.Placement;
    EXPECT_EQ(result.Written, (std::vector<std::string>{MapImageName(output), MapOverlayName(output)}));

    const image::TImage map = test::ReadImageFile(MapImageName(output));
    const image::TImage overlay = test::ReadImageFile(MapOverlayName(output));
    ASSERT_EQ(map.Width, kWidth);
    ASSERT_EQ(map.Height, kRows);
    ASSERT_EQ(map.Channels, 3);
    ASSERT_EQ(overlay.Channels, 4);
    size_t coast = 0, on_edge = 0, land = 0, land_right = 0, drawn = 0;
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Where the pixel shown lies in the picture as received.
        const int row = turned ? kRows - 1 - y : y, column = turned ? kWidth - 1 - x : x;
        const bool yellow = map.At(x, y, 0) == 255 && map.At(x, y, 1) == 255 && map.At(x, y, 2) == 0;
        drawn += overlay.At(x, y, 3) == 255;
        ASSERT_EQ(overlay.At(x, y, 3) == 255 && overlay.At(x, y, 2) == 0, yellow) << x << " " << y;
        if (!yellow) {
          // Away from the map the picture is the composite's grey, turned as the map is.
          if (overlay.At(x, y, 3) == 0 && map.At(x, y, 0) > 120) {
            ++land;
            land_right += Pass().Land[static_cast<size_t>(row) * kWidth + static_cast<size_t>(column)] == 1;
          }
          continue;
        }
        ++coast;
        on_edge += Pass().OnEdge(row, column, kReach);
      }
    }
    // Land and sea, a long coast, and the graticule and borders drawn too.
    EXPECT_GT(land, static_cast<size_t>(kRows) * kWidth / 10);
    EXPECT_GE(land_right, land * 99 / 100);
    EXPECT_GT(coast, 3000u);
    EXPECT_GT(drawn, coast + 1000);
    EXPECT_GE(on_edge, coast * 97 / 100) << on_edge << " of " << coast;
  }
}

TEST(LrptMap, ProjectedChannelsShowLandWhereTheLandMaskHasIt) {
  const test::TempDir dir;
  const std::string output = dir / "pass.png";
  TMapRequest request = Request();
  request.Project = true;
  request.Data = nullptr;  // the projection alone
  std::vector<std::string> warnings;
  const TLrptMapResult result = WriteLrptMap(output, request, Pass().Channels, false, {}, warnings);
  ASSERT_EQ(result.Written.size(), 3u);
  EXPECT_EQ(result.Written[0], LrptProjectedName(output, 1));
  EXPECT_EQ(result.Written[2], dir / "pass-channel-3.tif");

  GDALAllRegister();
  GDALDatasetH d = GDALOpen(LrptProjectedName(output, 2).c_str(), GA_ReadOnly);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(GDALGetMetadataItem(d, "SATELLITE", nullptr), "METEOR-M2 3");
  EXPECT_STREQ(GDALGetMetadataItem(d, "START", nullptr), "2026-03-05 09:00:37 UTC");
  EXPECT_STREQ(GDALGetMetadataItem(d, "PRODUCT", nullptr), "MSU-MR channel 2");
  double transform[6];
  ASSERT_EQ(GDALGetGeoTransform(d, transform), CE_None);
  const int width = GDALGetRasterXSize(d), height = GDALGetRasterYSize(d);
  // A step of about a kilometre: the distance between two rows under the satellite.
  EXPECT_NEAR(transform[1] * 111.2, 1.0, 0.05);
  EXPECT_DOUBLE_EQ(transform[5], -transform[1]);
  GDALRasterBandH band = GDALGetRasterBand(d, 1);
  int has = 0;
  EXPECT_EQ(GDALGetRasterNoDataValue(band, &has), 0.0);
  EXPECT_TRUE(has);
  std::vector<uint8_t> cells(static_cast<size_t>(width) * static_cast<size_t>(height));
  ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, width, height, cells.data(), width, height, GDT_Byte, 0, 0),
            CE_None);
  GDALClose(d);

  // Each seen cell, every third each way, against the land mask at its centre and its eight
  // neighbours' centres: within a cell of the truth.
  const maps::TLandMask& mask = *LowData().Land;
  const double step = transform[1];
  size_t seen = 0, wrong = 0;
  for (int row = 1; row + 1 < height; row += 3) {
    for (int col = 1; col + 1 < width; col += 3) {
      const uint8_t v = cells[static_cast<size_t>(row) * width + col];
      if (v == 0) continue;
      ++seen;
      const bool land = v > (kLand + kSea) / 2;
      bool agrees = false;
      for (int dr = -1; dr <= 1 && !agrees; ++dr) {
        for (int dc = -1; dc <= 1 && !agrees; ++dc) {
          const double lon = transform[0] + (col + dc + 0.5) * step;
          const double lat = transform[3] - (row + dr + 0.5) * step;
          agrees = mask.IsLand(lat, lon) == land;
        }
      }
      wrong += !agrees;
    }
  }
  EXPECT_GT(seen, 100000u);
  EXPECT_LE(wrong, seen / 1000) << wrong << " of " << seen;
}

}  // namespace
}  // namespace pellmark::decoder
