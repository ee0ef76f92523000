// The decoder's map on its own picture: a pass of the rendered Earth, started at a second the
// decoder is not told, is decoded; the map must find the start and line up with the picture's
// coasts within 2 words and 2 lines, southbound and northbound, in strong and weak signals.
// The alignment is measured on the files written, from the coast pixels of the overlay and the
// edges of the decoded picture, so it checks the placement, the turning and the drawing alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <vector>

#include "decoder/Decoder.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/MapPlacement.hpp"
#include "maps/CircularOrbit.hpp"
#include "maps/LandMask.hpp"
#include "maps/MapDrawing.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"
#include "synth/Earth.hpp"
#include "synth/Synth.hpp"

namespace pellmark::decoder {
namespace {

const maps::TMapData& LowData() {
  static const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  return data;
}

struct TImage {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<uint8_t> Bytes;
  const uint8_t* At(int x, int y) const {
    return &Bytes[(static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) *
                  static_cast<size_t>(Channels)];
  }
};

// The whole file by the strict reader; it must have `channels` 8-bit channels.
TImage Read(const std::filesystem::path& path, int channels) {
  const image::TImage read = test::ReadImageFile(path);
  EXPECT_EQ(read.Channels, channels) << path;
  EXPECT_EQ(read.Depth, 8) << path;
  return {read.Width, read.Height, read.Channels, {read.Values.begin(), read.Values.end()}};
}

struct TShift {
  int Words = 99, Lines = 99;
};

// The shift of the overlay's coasts that puts them on the strongest edges of the picture.
TShift CoastShift(const TImage& picture, const TImage& overlay) {
  const int w = picture.Width, h = picture.Height;
  std::vector<float> edge(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
  const auto smooth = [&](int x, int y) {
    float sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) sum += *picture.At(x + dx, y + dy);
    return sum;
  };
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x)
      edge[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          std::fabs(smooth(x + 1, y) - smooth(x - 1, y)) + std::fabs(smooth(x, y + 1) - smooth(x, y - 1));
  constexpr int kReach = 8;
  std::vector<std::pair<int, int>> coast;
  for (int y = kReach + 2; y < h - kReach - 2; ++y) {
    // The fields of a turned picture lie where the turn puts them.
    for (const int field :
         {maps::kFieldAColumn, maps::kFieldBColumn, 2080 - maps::kFieldAColumn - maps::kFieldWords,
          2080 - maps::kFieldBColumn - maps::kFieldWords}) {
      for (int x = field + kReach + 2; x < field + maps::kFieldWords - kReach - 2; ++x) {
        const uint8_t* p = overlay.At(x, y);
        if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 0) coast.emplace_back(x, y);
      }
    }
  }
  EXPECT_GT(coast.size(), 300u);
  TShift best;
  double top = -1;
  for (int dy = -kReach; dy <= kReach; ++dy) {
    for (int dx = -kReach; dx <= kReach; ++dx) {
      double sum = 0;
      for (const auto& [x, y] : coast)
        sum += edge[static_cast<size_t>(y + dy) * static_cast<size_t>(w) + static_cast<size_t>(x + dx)];
      if (sum > top) {
        top = sum;
        best = {dx, dy};
      }
    }
  }
  return best;
}

struct TPass {
  const char* Name;
  maps::test::TCircularOrbit Orbit;
  bool Northbound;
};

// Two minutes over Italy and the Adriatic, each way.
const TPass kPasses[] = {
    {"southbound", {6378.137 + 850.0, 98.7, 195.0, 130.0}, false},
    {"northbound", {6378.137 + 850.0, 98.7, 18.0, 33.0}, true},
};

TEST(MapPlacement, TheMapLinesUpWithTheRenderedCoastsEachWayInStrongAndWeakSignals) {
  constexpr double kNominal = 0.0;  // the minute the name gives
  constexpr double kTrueStart = kNominal + 37.0;
  constexpr int kLines = 240;
  for (const TPass& pass : kPasses) {
    const synth::TEarthPictures earth =
        synth::RenderEarth(*LowData().Land, pass.Orbit, kTrueStart, kLines + 4, 7);
    for (const double snr : {20.0, 5.0}) {
      SCOPED_TRACE(std::string(pass.Name) + " at " + std::to_string(snr) + " dB");
      const test::TempDir dir;
      synth::TSynthOptions options;
      options.Duration = kLines / 2.0;
      options.SnrDb = snr;
      options.Picture = &earth.Visible;
      options.PictureB = &earth.Infrared;
      synth::WriteWave(dir / "06151233.wav", synth::Synthesise(options));

      TJob job{(dir / "06151233.wav").string(), (dir / "06151233.png").string(), {}};
      TDecodeSettings settings;
      settings.Northbound = pass.Northbound;
      TMapRequest request;
      request.Data = &LowData();
      request.Position = pass.Orbit;
      request.NominalStart = kNominal;
      request.FallbackStart = kNominal + 1000;  // far off: must not be taken
      std::vector<std::string> warnings;
      const TDecodeReport report = Decode(job, settings, warnings, &request);
      EXPECT_NE(report.Map.find("placed by land and sea"), std::string::npos) << report.Map;
      EXPECT_NEAR(report.MapStart, kTrueStart, 1.0) << report.Map;

      const TImage picture = Read(dir / "06151233.png", 1);
      const TImage overlay = Read(dir / "06151233-map-overlay.png", 4);
      const TImage map = Read(dir / "06151233-map.png", 3);
      ASSERT_EQ(overlay.Width, 2080);
      ASSERT_EQ(overlay.Height, picture.Height);
      ASSERT_EQ(map.Height, picture.Height);
      const TShift shift = CoastShift(picture, overlay);
      EXPECT_LE(std::abs(shift.Words), 2) << shift.Words;
      EXPECT_LE(std::abs(shift.Lines), 2) << shift.Lines;
    }
  }
}

// Nothing to match over the open Pacific; and a picture whose start lies outside the search
// (a misnamed file): its best match is at the search's end, which says nothing. Both take the
// file's time.
TEST(MapPlacement, APictureThePlacementCannotTrustFallsBackToTheFilesTime) {
  const struct {
    const char* name;
    maps::test::TCircularOrbit orbit;
    std::optional<uint64_t> cloud_seed;
    double true_start;
    const char* doubt;
  } cases[] = {
      {"open Pacific",
       {6378.137 + 850.0, 98.7, 25.0, 150.0},
       std::nullopt,
       12.0,
       "the land and sea match was weak"},
      {"started 110 s after its name", kPasses[0].Orbit, 7, 110.0,
       "the best land and sea match lay at the end of the search"},
  };
  constexpr int kLines = 120;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const synth::TEarthPictures earth =
        synth::RenderEarth(*LowData().Land, c.orbit, c.true_start, kLines + 4, c.cloud_seed);
    const test::TempDir dir;
    synth::TSynthOptions options;
    options.Duration = kLines / 2.0;
    options.Picture = &earth.Visible;
    options.PictureB = &earth.Infrared;
    synth::WriteWave(dir / "06151233.wav", synth::Synthesise(options));
    TJob job{(dir / "06151233.wav").string(), (dir / "06151233.png").string(), {}};
    TMapRequest request;
    request.Data = &LowData();
    request.Position = c.orbit;
    request.Modified = c.true_start + kLines / 2.0;  // modified at the end of the recording
    std::vector<std::string> warnings;
    const TDecodeReport report = Decode(job, TDecodeSettings{}, warnings, &request);
    EXPECT_NE(report.Map.find(std::string("placed by the file's time (") + c.doubt), std::string::npos)
        << report.Map;
    EXPECT_NEAR(report.MapStart, c.true_start, 0.5);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("modification time minus its duration"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "06151233-map.png"));
  }
}

// A globe of one level (land or sea everywhere) with one round piece of the other under the
// pass: a lake in a continent or an island in an ocean, `radius_km` across from its middle.
maps::TShore OneShoreline(bool land, double lat, double lon, double radius_km) {
  maps::TShore shore;
  shore.BinsAcross = 36;
  shore.BinsDown = 18;
  const uint8_t level = land ? 1 : 0;
  for (int row = 0; row < shore.BinsDown; ++row) {
    for (int column = 0; column < shore.BinsAcross; ++column) {
      maps::TShoreBin& bin = shore.Bins.emplace_back();
      bin.West = 10.0 * column;
      bin.South = 80.0 - 10.0 * row;
      bin.CornerLevel.fill(level);
    }
  }
  maps::TPolyline ring{land ? 2 : 1, {}};
  constexpr double kKmPerDegree = 111.2;
  for (int k = 0; k <= 64; ++k) {
    const double a = 2 * std::numbers::pi * (k % 64) / 64;
    ring.Points.push_back(
        {lon + radius_km / (kKmPerDegree * std::cos(lat * std::numbers::pi / 180)) * std::cos(a),
         lat + radius_km / kKmPerDegree * std::sin(a)});
  }
  const auto within = [](double v, double low) { return v > low && v < low + 10; };
  maps::TShoreBin& bin = shore.Bins[static_cast<size_t>(
      (80 - static_cast<int>(std::floor(lat / 10)) * 10) / 10 * 36 + static_cast<int>(std::floor(lon / 10)))];
  for (const maps::TLonLat& p : ring.Points) {
    EXPECT_TRUE(within(p.Lon, bin.West) && within(p.Lat, bin.South)) << "the fixture's ring leaves its bin";
  }
  shore.PointCount = ring.Points.size();
  bin.Segments.push_back(std::move(ring));
  return shore;
}

// Placing by land and sea needs a coastline to fit. A picture that matches its mask exactly
// but is (almost) all land or all sea tells little of where it lies: it must not be trusted,
// however high its correlation; the same picture with land and sea in fair shares is.
TEST(MapPlacement, AlmostAllLandOrAllSeaIsNotTrusted) {
  const maps::test::TCircularOrbit orbit{6378.137 + 850.0, 98.7, 13.6, 41.7};
  constexpr double kTrueStart = 37.0;
  constexpr size_t kLines = 120;
  const maps::TAptGeometry truth(orbit, kTrueStart, kLines);
  const maps::TGeodetic middle = truth.SubSatellite(kLines / 2.0);
  const struct {
    const char* Name;
    bool Land;
    double RadiusKm;
    const char* Doubt;  // null: trusted
  } cases[] = {
      {"a lake in a continent", true, 45, "the swath is almost all land, with no coastline to fit"},
      {"an island in an ocean", false, 45, "the swath is almost all sea, with no coastline to fit"},
      {"a great lake", true, 300, nullptr},
      {"a great island", false, 300, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const maps::TLandMask land(OneShoreline(c.Land, middle.Lat, middle.Lon, c.RadiusKm));
    // Channel B is the mask at the true start: land warm (dark), sea cooler.
    const std::vector<uint8_t> mask = maps::LandRows(land, truth, 0, 1, kLines, 1);
    const auto channel_b = [&](size_t line, float* out) {
      for (int w = 0; w < maps::kFieldWords; ++w)
        out[w] = mask[line * maps::kFieldWords + static_cast<size_t>(w)] == 1 ? 0.3f : 0.6f;
    };
    const TPlacement placement = PlacePicture(land, orbit, 0.0, kLines, channel_b);
    EXPECT_NEAR(placement.OffsetSeconds, kTrueStart, 0.5) << placement.Text();
    EXPECT_GT(placement.Correlation, 0.95) << placement.Text();
    EXPECT_EQ(placement.Confident, c.Doubt == nullptr) << placement.Text();
    EXPECT_FALSE(placement.AtSearchEnd);
    if (c.Doubt == nullptr) {
      EXPECT_GT(placement.LandShare, 0.1);
      EXPECT_LT(placement.LandShare, 0.9);
    } else {
      EXPECT_EQ(placement.Doubt(), c.Doubt);
      // Almost, not wholly: the other kind is there, and matched.
      EXPECT_GT(std::min(placement.LandShare, 1 - placement.LandShare), 0.002) << placement.Text();
    }
  }
}

}  // namespace
}  // namespace pellmark::decoder
