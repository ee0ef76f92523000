// A day's passes composed into one mosaic: each place from the pass that saw it nearest nadir
// (checked against each pass's own geometry), a pass's fading ends only where nothing better
// saw, a pass without the product leaving its places to the others, and the pictures drawn
// from the mosaic read back strictly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "image/ImageError.hpp"
#include "maps/CircularOrbit.hpp"
#include "maps/MapData.hpp"
#include "maps/MapDrawing.hpp"
#include "maps/Mosaic.hpp"
#include "maps/MosaicPictures.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"

namespace pellmark::maps {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One band of one value wherever the pass saw, 0 (no-data) elsewhere.
TGeoRaster Constant(const TSwathProjection& projection, float value) {
  TGeoRaster product;
  product.Grid = projection.Grid();
  product.NoData = 0;
  product.Bands.emplace_back();
  std::vector<float> field(static_cast<size_t>(projection.Sources().size()), value);
  projection.Gather(
      field.data(), 0.0f, [value](float) { return value; }, product.Bands[0]);
  return product;
}

size_t At(const TLatLonGrid& grid, int col, int row) {
  return static_cast<size_t>(row) * static_cast<size_t>(grid.Width) + static_cast<size_t>(col);
}

TEST(Mosaic, EachPlaceComesFromThePassThatSawItNearerNadir) {
  // Two southbound passes ten degrees of longitude apart, as consecutive orbits lie, and one
  // of them later: their swaths overlap over a third of their width.
  constexpr double kLines = 600;
  test::TCircularOrbit east = test::TCircularOrbit::Southbound();
  test::TCircularOrbit west = east;
  west.NodeDeg -= 10;
  const TAptGeometry a(east, 0, kLines, 0), b(west, 30, kLines, 0);
  const TSwathProjection pa(a), pb(b);
  TMosaic mosaic({ScanRaster(pa), ScanRaster(pb)});
  mosaic.Add(0, Constant(pa, 60));
  mosaic.Add(1, Constant(pb, 180));
  const TGeoRaster out = mosaic.Take();
  const TLatLonGrid& grid = out.Grid;
  EXPECT_EQ(grid.Step, std::min(pa.Grid().Step, pb.Grid().Step));
  EXPECT_EQ(MetadataValue(out.Metadata, "PASSES"), "2");

  // Where each pass sees a place, by its own inverse: the scan angle, or nothing when the
  // place lies outside its swath; and whether it lies within the fading ends (with a second's
  // slack).
  struct TSeen {
    std::optional<double> Angle;
    bool Fading = false;
  };
  const auto seen = [kLines](const TAptGeometry& g, double lat, double lon) {
    const std::optional<TPixel> p = g.Inverse(lat, lon);
    const double fade = (kFadeSeconds + 1) * kLinesPerSecond;
    TSeen s;
    s.Fading = p && (p->Line < fade || p->Line > kLines - fade);
    if (p && p->Word >= 1 && p->Word <= kFieldWords - 2 && p->Line >= 1 && p->Line <= kLines - 2)
      s.Angle = std::fabs(ScanAngle(p->Word));
    return s;
  };
  int both = 0, from_a = 0, from_b = 0, wrong = 0, only = 0, holes = 0;
  // Every third cell each way is plenty to judge by.
  for (int row = 0; row < grid.Height; row += 3) {
    for (int col = 0; col < grid.Width; col += 3) {
      const double lat = grid.CellLat(row), lon = grid.CellLon(col);
      const float v = out.Bands[0][At(grid, col, row)];
      const TSeen in_a = seen(a, lat, lon), in_b = seen(b, lat, lon);
      if (in_a.Fading || in_b.Fading) continue;
      const std::optional<double> sa = in_a.Angle, sb = in_b.Angle;
      if (sa && sb) {
        // Within a degree the two are alike, and a cell's centre against its pass cell's
        // decides: either is right.
        if (std::fabs(*sa - *sb) < 1.0) continue;
        ++both;
        const float nearer = *sa < *sb ? 60.0f : 180.0f;
        (nearer == 60.0f ? from_a : from_b)++;
        wrong += v != nearer;
      } else if (sa || sb) {
        ++only;
        holes += v != (sa ? 60.0f : 180.0f);
      }
    }
  }
  // Both passes win a good share of the overlap, and every judged cell is right.
  EXPECT_GT(from_a, 500);
  EXPECT_GT(from_b, 500);
  EXPECT_EQ(wrong, 0) << " of " << both;
  EXPECT_GT(only, 1000);
  EXPECT_EQ(holes, 0) << " of " << only;
}

// A hand-made pass on a row of cells: the scan angle and seconds of each cell (NaN: unseen)
// as the word and line that see it.
TGeoRaster Scan(double west, double step, const std::vector<float>& angles,
                const std::vector<float>& seconds) {
  TGeoRaster scan;
  scan.Grid = {west, 10.0, step, static_cast<int>(angles.size()), 1};
  scan.Kind = TCellKind::ckUInt16;
  scan.NoData = kUnseen;
  scan.Bands.assign(2, std::vector<float>(angles.size(), kUnseen));
  for (size_t i = 0; i < angles.size(); ++i) {
    if (std::isnan(angles[i])) continue;
    scan.Bands[0][i] = static_cast<float>(WordAtAngle(angles[i]));
    scan.Bands[1][i] = static_cast<float>(seconds[i] * kLinesPerSecond);
  }
  return scan;
}

TGeoRaster Product(const TGeoRaster& scan, std::vector<float> cells) {
  TGeoRaster product;
  product.Grid = scan.Grid;
  product.NoData = 0;
  product.Bands = {std::move(cells)};
  product.Metadata = {
      {"SATELLITE", "NOAA 19"}, {"PRODUCT", "channel A"}, {"START", "2024-03-01 09:14:23 UTC"}};
  return product;
}

TEST(Mosaic, FadingEndsAndMissingProductsGiveWayButFillWhatNothingElseSaw) {
  // Pass A seen from 10 s to 195 s: its first and third cells lie in its fading ends. Pass B
  // seen from 0 s to 100 s at larger angles over the same cells but the second, without the
  // product in the fifth, and alone over the last two.
  const TGeoRaster a = Scan(0, 1, {2, 2, 3, 45, 2, kNaN, kNaN}, {10, 100, 195, 100, 100, kNaN, kNaN});
  struct TCase {
    const char* What;
    float BFourthSeconds;
    std::vector<float> Expected;
  };
  const TCase cases[] = {
      {"B's fourth cell in its middle: its 40 degrees beat A's 45", 50, {200, 200, 200, 200, 100, 200, 200}},
      {"B's fourth cell at its start: A's 45 degrees win", 0, {200, 200, 200, 100, 100, 200, 200}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TGeoRaster b = Scan(0, 1, {50, 1, 50, 40, 1, 55, 55}, {50, 50, 50, c.BFourthSeconds, 50, 0, 100});
    TMosaic mosaic({a, b});
    mosaic.Add(0, Product(a, {100, 100, 100, 100, 100, 0, 0}));
    mosaic.Add(1, Product(b, {200, 200, 200, 200, 0, 200, 200}));
    const TGeoRaster out = mosaic.Take();
    EXPECT_EQ(out.Bands[0], c.Expected);
    // The pass's own facts are not the mosaic's; what the product is stays.
    EXPECT_EQ(MetadataValue(out.Metadata, "SATELLITE"), "");
    EXPECT_EQ(MetadataValue(out.Metadata, "START"), "");
    EXPECT_EQ(MetadataValue(out.Metadata, "PRODUCT"), "channel A");
  }
}

TEST(Mosaic, GridSpansThePassesAcrossTheAntimeridianAtTheFinestStep) {
  // A pass just west of 180° and one just east of it, the second on a coarser grid whose
  // longitudes GDAL would give as -180 .. -178.
  const TGeoRaster a = Scan(178, 0.5, {1, 1, 1, 1}, {50, 50, 50, 50});
  const TGeoRaster b = Scan(-180, 1, {1, 1}, {50, 50});
  TMosaic mosaic({a, b});
  EXPECT_EQ(mosaic.Grid().Step, 0.5);
  EXPECT_EQ(mosaic.Grid().West, 178);
  EXPECT_EQ(mosaic.Grid().Width, 8);
  mosaic.Add(0, Product(a, {1, 2, 3, 4}));
  mosaic.Add(1, Product(b, {5, 6}));
  // B's one row of 1° is two of the mosaic's.
  EXPECT_EQ(mosaic.Take().Bands[0], (std::vector<float>{1, 2, 3, 4, 5, 5, 6, 6, 0, 0, 0, 0, 5, 5, 6, 6}));
  // Nothing fits that is not a pass's scan or does not lie on its pass's grid.
  EXPECT_THROW(TMosaic({}), std::invalid_argument);
  EXPECT_THROW(TMosaic({Product(a, {1, 2, 3, 4})}), std::invalid_argument);
  EXPECT_THROW(mosaic.Add(1, Product(a, {1, 2, 3, 4})), std::invalid_argument);
  EXPECT_THROW(mosaic.Add(2, Product(b, {1, 2})), std::invalid_argument);
}

TEST(MosaicPictures, EachKindOfRasterDrawsAsItsPictureAndTheMapLiesOnTheGrid) {
  pellmark::test::TempDir dir;
  TGeoRaster grey = Scan(0, 1, {0, 0, 0}, {0, 0, 0});
  grey.Kind = TCellKind::ckByte;
  grey.NoData = 0;
  grey.Bands = {{0, 17, 255}};
  WriteRasterPng((dir / "grey.png").string(), grey);
  EXPECT_EQ(pellmark::test::GreyBytes(pellmark::test::ReadImageFile(dir / "grey.png"), dir / "grey.png"),
            (std::vector<uint8_t>{0, 17, 255}));

  // Kelvin: cold bright; the unseen cell black.
  TGeoRaster kelvin = grey;
  kelvin.Kind = TCellKind::ckFloat32;
  kelvin.Bands = {{0, 300, 200}};
  kelvin.Metadata = {{"UNIT", "K"}};
  WriteRasterPng((dir / "kelvin.png").string(), kelvin);
  EXPECT_EQ(pellmark::test::GreyBytes(pellmark::test::ReadImageFile(dir / "kelvin.png"), dir / "kelvin.png"),
            (std::vector<uint8_t>{0, 32, 255}));

  TGeoRaster colour = grey;
  colour.Bands = {{0, 10, 200}, {0, 20, 100}, {0, 30, 50}};
  WriteRasterPng((dir / "colour.png").string(), colour);
  const image::TImage rgb = pellmark::test::ReadImageFile(dir / "colour.png");
  EXPECT_EQ(rgb.Channels, 3);
  EXPECT_EQ(rgb.Values, (std::vector<uint16_t>{0, 0, 0, 10, 20, 30, 200, 100, 50}));

  // The overlay: a 10° graticule over 0 .. 20° E, 0 .. 20° N on 1° cells: the meridian at
  // 10° E is column 10, the parallel at 10° N row 10, all else transparent but the coasts.
  TMapData data;
  data.Grid = Graticule(10, 1);
  const TLatLonGrid grid{0, 20, 1, 20, 20};
  WriteMapOverlayPng((dir / "map.png").string(), grid, data);
  const image::TImage map = pellmark::test::ReadImageFile(dir / "map.png");
  ASSERT_EQ(map.Channels, 4);
  ASSERT_EQ(map.Width, 20);
  int opaque = 0;
  for (int y = 0; y < map.Height; ++y)
    for (int x = 0; x < map.Width; ++x) {
      if (map.At(x, y, 3) == 0) continue;
      ++opaque;
      EXPECT_TRUE(x == 10 || y == 10 || x == 0 || y == 0) << x << "," << y;
      EXPECT_EQ(map.At(x, y, 0), kGridColour.Red);
      EXPECT_EQ(map.At(x, y, 2), kGridColour.Blue);
    }
  EXPECT_GE(opaque, 39);

  EXPECT_THROW(WriteRasterPng((dir / "none" / "x.png").string(), grey), image::EImageError);
}

}  // namespace
}  // namespace pellmark::maps
