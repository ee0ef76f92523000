// The shoreline and border data as Debian installs it (the low resolution keeps the tests
// fast), the land mask built from it, and the refusal of damaged files and arrays.
#include <gtest/gtest.h>

#include <functional>

#include "maps/Gshhg.hpp"
#include "maps/LandMask.hpp"
#include "support/TempDir.hpp"

namespace pellmark::maps {
namespace {

// The static is filled by the first test that asks and then kept, so the file is read once per
// run. The arrays are shared by the tests below and const: a test that wants to change them must
// copy them first.
const TShoreArrays& LowShoreArrays() {
  static const TShoreArrays arrays = ReadShoreFile(ShoreFileName(kDefaultDataFolder, 'l'));
  return arrays;
}

const TShore& LowShore() {
  static const TShore shore = ParseShore(LowShoreArrays(), "low");
  return shore;
}

TEST(Gshhg, LowResolutionShorelineAndBordersLoad) {
  const TShore& shore = LowShore();
  // 36 bins across 360° and 18 down 180° make each bin 10° square, and 36 * 18 = 648 bins in all.
  // The count is checked before front() and back() are used.
  EXPECT_EQ(shore.BinsAcross, 36);
  EXPECT_EQ(shore.BinsDown, 18);
  EXPECT_EQ(shore.Bins.size(), 648u);
  EXPECT_GT(shore.PointCount, 50000u);
  // Bins run from the north-west: the first at 80-90°N from 0°E, the last at 80-90°S from 350°E.
  EXPECT_EQ(shore.Bins.front().South, 80.0);
  // The last index, 647, is row 17, column 35: 35 * 10 = 350 for the west side and 80 - 17 * 10 =
  // -90 for the south.
  EXPECT_EQ(shore.Bins.back().West, 350.0);
  EXPECT_EQ(shore.Bins.back().South, -90.0);
  // Both sides of a bin are inclusive, since a coast cut at a bin's side ends exactly on it. The
  // checks are ASSERTs so that a wrong scale stops at the first point and does not report tens of
  // thousands.
  for (const TShoreBin& bin : shore.Bins) {
    for (const TPolyline& line : bin.Segments) {
      ASSERT_GE(line.Level, 1);
      ASSERT_LE(line.Level, 4);
      for (const TLonLat& p : line.Points) {
        ASSERT_GE(p.Lon, bin.West);
        ASSERT_LE(p.Lon, bin.West + 10);
        ASSERT_GE(p.Lat, bin.South);
        ASSERT_LE(p.Lat, bin.South + 10);
      }
    }
  }
  // The set {1} asks for borders of level 1 alone. The count comes first because the loop after it
  // would also pass on an empty list.
  const std::vector<TPolyline> national =
      ParseBorders(ReadBorderFile(BorderFileName(kDefaultDataFolder, 'l')), "low borders", {1});
  EXPECT_GT(national.size(), 500u);
  for (const TPolyline& line : national) ASSERT_EQ(line.Level, 1);
}

TEST(LandMask, KnownPlacesAreLandOrWater) {
  const TLandMask mask(LowShore());
  struct TPlace {
    const char* Name;
    double Lat, Lon;
    bool Land;
  };
  // Several places come in pairs that a shifted or inverted mask would fail: Sicily and the sea
  // 1.5° south of it, Tasmania and the strait to its north. Denver is asked for twice because -105
  // + 360 = 255 must give the same answer.
  const TPlace places[] = {
      {"Paris", 48.86, 2.35, true},
      {"mid-Atlantic", 45.0, -30.0, false},
      {"Caspian Sea (a lake in land)", 42.0, 51.0, false},
      {"Lake Victoria", -1.0, 33.0, false},
      {"Madagascar", -19.0, 46.5, true},
      {"Tasmania", -42.0, 146.5, true},
      {"Bass Strait", -39.5, 146.0, false},
      {"Mediterranean south of Sicily", 36.0, 14.0, false},
      {"Sicily", 37.5, 14.0, true},
      {"south pole", -89.9, 0.0, true},
      {"Ross Ice Shelf (ice front kept)", -80.0, 180.0, true},
      {"north pole", 89.9, 0.0, false},
      {"Denver, by a negative longitude", 39.7, -105.0, true},
      {"Denver, by the longitude east", 39.7, 255.0, true},
      {"Pacific by the date line", 0.0, 180.0, false},
  };
  for (const TPlace& p : places) EXPECT_EQ(mask.IsLand(p.Lat, p.Lon), p.Land) << p.Name;
  // Every row of every bin reaches its east side on the level its east corners give.
  EXPECT_EQ(mask.InconsistentRows(), 0);
}

TEST(Gshhg, DamagedArraysAreRefusedWithTheirFault) {
  struct TCase {
    // A piece of the expected message, enough to tell which check refused the arrays.
    const char* Fault;
    std::function<void(TShoreArrays&)> Damage;
  };
  // Each case breaks one rule and leaves the others intact where it can. Bins of 500 minutes fail
  // because 360 * 60 / 500 = 43.2 is not whole. The value -1 << 9 | 1 << 6 is -448: negative from
  // bit 9 up, while bits 6 to 8 still hold 1, so the points are blamed and not the level.
  const TCase cases[] = {
      {"do not tile the globe", [](TShoreArrays& a) { a.BinSizeMinutes = 500; }},
      {"one entry for each", [](TShoreArrays& a) { a.FirstSegmentOfBin.pop_back(); }},
      {"bin arrays differ", [](TShoreArrays& a) { a.CornerLevels.pop_back(); }},
      {"segment arrays differ", [](TShoreArrays& a) { a.AntarcticFlag.pop_back(); }},
      {"point arrays differ", [](TShoreArrays& a) { a.PointY.pop_back(); }},
      {"names segments outside", [](TShoreArrays& a) { a.SegmentsInBin[100] = 30000; }},
      {"names segments outside", [](TShoreArrays& a) { a.SegmentsInBin[100] = -1; }},
      {"names points outside", [](TShoreArrays& a) { a.FirstPointOfSegment[5] = 1 << 30; }},
      {"names points outside", [](TShoreArrays& a) { a.SegmentInfo[5] = -1 << 9 | 1 << 6; }},
      {"level or side", [](TShoreArrays& a) { a.SegmentInfo[5] = (a.SegmentInfo[5] & ~(7 << 6)); }},
      {"level or side", [](TShoreArrays& a) { a.SegmentInfo[5] |= 7; }},
      {"corner of level", [](TShoreArrays& a) { a.CornerLevels[3] = 7 << 9; }},
  };
  for (const TCase& c : cases) {
    // A fresh copy for each case keeps one damage from adding to the next and leaves the shared
    // arrays whole.
    TShoreArrays damaged = LowShoreArrays();
    c.Damage(damaged);
    try {
      ParseShore(damaged, "damaged.nc");
      // Reached only if ParseShore returned. An exception of another type passes the catch below
      // and fails the test too.
      ADD_FAILURE() << "accepted: " << c.Fault;
    } catch (const EMapDataError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged.nc: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Fault), std::string::npos) << e.what();
    }
  }
  TBorderArrays borders = ReadBorderFile(BorderFileName(kDefaultDataFolder, 'l'));
  // A segment without points is refused as well. These arrays were read for this test alone, so
  // they can be changed in place.
  borders.PointsInSegment[7] = 0;
  EXPECT_THROW(ParseBorders(borders, "b", {1}), EMapDataError);
}

TEST(Gshhg, FilesThatAreMissingOrNotTheDataAreRefused) {
  const test::TempDir dir;
  // EXPECT_THROW sees only the type, so the inner try checks the text first.
  EXPECT_THROW(
      {
        try {
          ReadShoreFile(dir.Path() / "binned_GSHHS_l.nc");
        } catch (const EMapDataError& e) {
          EXPECT_NE(std::string(e.what()).find("no such file"), std::string::npos) << e.what();
          // Without this rethrow the exception would end here and EXPECT_THROW would report that
          // nothing was thrown.
          throw;
        }
      },
      EMapDataError);
  // The first four bytes are the signature of a classic netCDF file, so a look at the signature
  // alone would let this text through.
  test::WriteFile(dir.Path() / "garbage.nc", "CDF\x01 this is not really netCDF at all");
  EXPECT_THROW(ReadShoreFile(dir.Path() / "garbage.nc"), EMapDataError);
  // A real netCDF file of the other kind lacks the shoreline's variables.
  EXPECT_THROW(ReadShoreFile(BorderFileName(kDefaultDataFolder, 'l')), EMapDataError);
}

TEST(Gshhg, ResolutionChoice) {
  EXPECT_EQ(ChooseResolution(kDefaultDataFolder, 'l'), 'l');
  // With no wish given, the installed data yields 'i', so this test needs more than the low
  // resolution on the machine.
  EXPECT_EQ(ChooseResolution(kDefaultDataFolder, std::nullopt), 'i');
  const test::TempDir dir;
  EXPECT_EQ(ChooseResolution(dir.Path(), std::nullopt), std::nullopt);
  // A resolution asked for by name is not simply handed back: with no data in the folder the
  // answer is empty.
  EXPECT_EQ(ChooseResolution(dir.Path(), 'l'), std::nullopt);
}

}  // namespace
}  // namespace pellmark::maps
