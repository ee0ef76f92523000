// The decoder's map on its own picture: a pass of the rendered Earth, started at a second the
// decoder is not told, is decoded; the map must find the start and line up with the picture's
// coasts within 2 words and 2 lines, southbound and northbound, in strong and weak signals.
// The alignment is measured on the files written, from the coast pixels of the overlay and the
// edges of the decoded picture, so it checks the placement, the turning and the drawing alike.
#include <gtest/gtest.h>

#include <algorithm>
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

// Nothing to match over the open Pacific: a file time within the name's minute is the better
// clock, and is taken.
TEST(MapPlacement, APictureThePlacementCannotTrustFallsBackToTheFilesTime) {
  const maps::test::TCircularOrbit orbit{6378.137 + 850.0, 98.7, 25.0, 150.0};
  constexpr double kTrueStart = 12.0;
  constexpr int kLines = 120;
  const synth::TEarthPictures earth =
      synth::RenderEarth(*LowData().Land, orbit, kTrueStart, kLines + 4, std::nullopt);
  const test::TempDir dir;
  synth::TSynthOptions options;
  options.Duration = kLines / 2.0;
  options.Picture = &earth.Visible;
  options.PictureB = &earth.Infrared;
  synth::WriteWave(dir / "06151233.wav", synth::Synthesise(options));
  TJob job{(dir / "06151233.wav").string(), (dir / "06151233.png").string(), {}};
  TMapRequest request;
  request.Data = &LowData();
  request.Position = orbit;
  request.Modified = kTrueStart + kLines / 2.0;  // modified at the end of the recording
  std::vector<std::string> warnings;
  const TDecodeReport report = Decode(job, TDecodeSettings{}, warnings, &request);
  EXPECT_NE(report.Map.find("placed by the file's time (the land and sea match was weak"), std::string::npos)
      << report.Map;
  EXPECT_NEAR(report.MapStart, kTrueStart, 0.5);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("modification time minus its duration"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "06151233-map.png"));
}

// A pass of the rendered Earth, `lines` long and started at `true_start`, synthesised and
// decoded with `request` (its data and orbit filled in here).
struct TRenderedPass {
  maps::test::TCircularOrbit Orbit;
  double TrueStart = 37.0;
  std::optional<uint64_t> CloudSeed;
  std::optional<double> CloudCover;
  double SnrDb = 20;
  int Lines = 240;
};

struct TDecoded {
  TDecodeReport Report;
  std::vector<std::string> Warnings;
};

TDecoded DecodeRendered(const TRenderedPass& pass, TMapRequest request) {
  const synth::TEarthPictures earth = synth::RenderEarth(*LowData().Land, pass.Orbit, pass.TrueStart,
                                                         pass.Lines + 4, pass.CloudSeed, pass.CloudCover);
  const test::TempDir dir;
  synth::TSynthOptions options;
  options.Duration = pass.Lines / 2.0;
  options.SnrDb = pass.SnrDb;
  options.Picture = &earth.Visible;
  options.PictureB = &earth.Infrared;
  synth::WriteWave(dir / "06151233.wav", synth::Synthesise(options));
  TJob job{(dir / "06151233.wav").string(), (dir / "06151233.png").string(), {}};
  request.Data = &LowData();
  request.Position = pass.Orbit;
  TDecoded out;
  out.Report = Decode(job, TDecodeSettings{}, out.Warnings, &request);
  EXPECT_TRUE(std::filesystem::exists(dir / "06151233-map.png"));
  return out;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Cloud hides the ground in both fields, and its own pattern can match the mask better at a
// wrong offset than the half-hidden coasts do at the right one. Cloudy pixels must not vote:
// the start is found, and trusted, under 20 to 60 % of cloud in a strong and a weak signal. The
// file's time is plausible but wrong, so a match not trusted shows as a start 17 s off.
TEST(MapPlacement, CloudUpToSixtyPercentDoesNotHideTheStart) {
  for (const double cover : {0.2, 0.4, 0.6}) {
    for (const double snr : {20.0, 10.0}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(100 * cover)) + " % cloud at " +
                   std::to_string(static_cast<int>(snr)) + " dB");
      TRenderedPass pass{kPasses[0].Orbit, 37.0, 1, cover, snr, 240};
      TMapRequest request;
      request.NominalStart = 0;
      request.FallbackStart = 20;
      const TDecoded decoded = DecodeRendered(pass, request);
      EXPECT_NE(decoded.Report.Map.find("placed by land and sea"), std::string::npos) << decoded.Report.Map;
      EXPECT_NEAR(decoded.Report.MapStart, pass.TrueStart, 0.5) << decoded.Report.Map;
      EXPECT_TRUE(decoded.Warnings.empty()) << decoded.Warnings.front();
    }
  }
}

// A file time days away from the name's minute (copied, unpacked, touched) is no clock to
// place a map by: whatever the match, the map stays within the minute the name allows. A
// strong match is taken as ever; a modest one inside the minute (a few small islands in an
// ocean) is preferred to the clock; with nothing to match the name's minute is used, and said.
// A recording that truly began outside its named minute (its file time right) is misnamed, and
// its map, like any other, stays within the minute.
TEST(MapPlacement, AFileTimeDaysOffNeverPutsTheMapOutsideTheNamesMinute) {
  constexpr double kDaysOff = 3 * 86400.0;
  const struct {
    const char* Name;
    TRenderedPass Pass;
    const char* Placed;           // how the note says it was placed
    std::optional<double> Start;  // the first line's time the map must have, if known
  } cases[] = {
      {"a strong match over Italy",
       {kPasses[0].Orbit, 37.0, 7, std::nullopt, 20, 240},
       "placed by land and sea: ",
       37.0},
      {"a modest match over the Azores",
       {{6378.137 + 850.0, 98.7, 337.6, 33.0}, 37.0, std::nullopt, std::nullopt, 20, 240},
       "placed by land and sea within the name's minute",
       37.0},
      {"nothing to match under a wholly overcast sky",
       {kPasses[0].Orbit, 37.0, 7, 1.0, 20, 240},
       "placed at the name's minute (the land and sea match was weak",
       std::nullopt},
      {"a start beyond the search, its file time right but outside the name's minute",
       {kPasses[0].Orbit, 110.0, 7, std::nullopt, 20, 240},
       "within the name's minute",
       std::nullopt},
  };
  for (const auto& c : cases) {
    for (const double days : {kDaysOff, -kDaysOff}) {
      SCOPED_TRACE(std::string(c.Name) + (days > 0 ? ", file time days later" : ", file time days earlier"));
      TMapRequest request;
      request.NominalStart = 0;
      request.Modified = c.Pass.TrueStart + c.Pass.Lines / 2.0 + days;
      const TDecoded decoded = DecodeRendered(c.Pass, request);
      const std::string& map = decoded.Report.Map;
      EXPECT_NE(map.find(c.Placed), std::string::npos) << map;
      // The recording began within its named minute, give or take a few seconds; its first
      // line follows within a line or two.
      EXPECT_GE(decoded.Report.MapStart, request.NominalStart - 5) << map;
      EXPECT_LE(decoded.Report.MapStart, request.NominalStart + 60 + 5 + 1) << map;
      if (c.Start) {
        EXPECT_NEAR(decoded.Report.MapStart, *c.Start, 0.5) << map;
      }
      EXPECT_FALSE(Mentions(decoded.Warnings, "modification time")) << decoded.Warnings.front();
    }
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
    // The fields are the mask at the true start: in channel A land bright, sea dark; in
    // channel B land warm (dark), sea cooler.
    const std::vector<uint8_t> mask = maps::LandRows(land, truth, 0, 1, kLines, 1);
    const auto field = [&](float on_land, float at_sea) {
      return [&mask, on_land, at_sea](size_t line, float* out) {
        for (int w = 0; w < maps::kFieldWords; ++w)
          out[w] = mask[line * maps::kFieldWords + static_cast<size_t>(w)] == 1 ? on_land : at_sea;
      };
    };
    const TPlacement placement = PlacePicture(land, orbit, 0.0, kLines, field(0.5f, 0.1f), field(0.3f, 0.6f));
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
