#include <gtest/gtest.h>

#include <string>

#include "recording/Satellites.hpp"

namespace pellmark::recording {
namespace {

TEST(Satellites, FindsASatelliteByTheNamesPeopleWriteAndNoOther) {
  const struct {
    const char* Name;
    const char* Found;  // nullptr: not known
  } cases[] = {
      {"NOAA 18", "NOAA 18"},
      {"NOAA18", "NOAA 18"},
      {"noaa-18", "NOAA 18"},
      {"N18", "NOAA 18"},
      {"NOAA_12", "NOAA 12"},
      {"noaa 14", "NOAA 14"},
      {"NOAA 16", nullptr},
      {"NOAA 18X", nullptr},
      {"METEOR 3-5", nullptr},
      {"NOAA", nullptr},
      {"18", nullptr},
      {"", nullptr},
      {"NOAA 18 [B]", nullptr},
      {"METEOR-M2 3", "METEOR-M2 3"},
      {"Meteor-M N2-4", "METEOR-M2 4"},
      {"meteor-m2-3", "METEOR-M2 3"},
      {"METEOR-M2 2", nullptr},
      {"METEOR-M2 3X", nullptr},
      {"METEOR-M 2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSatelliteFacts* found = FindSatellite(c.Name);
    if (c.Found == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->Name, c.Found);
    }
  }
}

// Every satellite is of its imager's class by the pass list's prefix rule (AVHRR pictures come
// from NOAA, MSU-MR ones from Meteor), and no two rows name the same satellite (a second row
// would never be found, its facts silently lost).
TEST(Satellites, EveryRowIsOfItsImagersClassAndFoundByItsOwnName) {
  for (const TSatelliteFacts& row : kSatellites) {
    SCOPED_TRACE(std::string(row.Name));
    EXPECT_EQ(ClassOfSatellite(row.Name), row.Imager == TImager::Avhrr ? scNOAA : scMeteor);
    EXPECT_EQ(FindSatellite(row.Name), &row);
  }
}

// The satellites the tracker predicts passes of when none is named, and the archive names
// recordings' passes from.
TEST(Satellites, WeatherSatellitesGoByTheNameOfAClass) {
  const struct {
    const char* Name;
    bool Weather;
  } cases[] = {
      {"NOAA 18", true},    {"noaa 19", true},  {"METEOR-M 2", true},   {"RESURS-O1", true},
      {"OKEAN-O", true},    {"SICH-1", true},   {"METEOSAT-7", true},   {"WEFAX 1", false},
      {"UNKNOWN 1", false}, {"METOP-B", false}, {"ISS (ZARYA)", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWeatherSatellite(c.Name), c.Weather) << c.Name;
}

// The batch run's pass list and the archive's predicted passes both ask this.
TEST(Satellites, WhichPassesARecordingOfAClassTakes) {
  const struct {
    const char* Class;
    const char* Satellite;
    bool Takes;
  } cases[] = {
      {"NOAA", "NOAA 18", true},        {"NOAA", "noaa 18", true},      {"Sich", "SICH-1", true},
      {"Sich", "OKEAN 4", true},        {"Sich", "OKEAN-O 1", true},    {"Okean", "SICH-1", false},
      {"Okean", "OKEAN-O 1", true},     {"Okean-O", "OKEAN 4", false},  {"Meteor", "METEOSAT 7", false},
      {"Meteosat", "METEOSAT 7", true}, {"Meteor", "METEOR 3-5", true}, {"Resurs", "METEOR 3-5", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPassFilter(c.Class).Takes(c.Satellite), c.Takes) << c.Class << " / " << c.Satellite;
  }
}

// The default table as the window carries it before any is stored: every entry quoted, the
// two empty ones included, separated by a comma and a blank; none for Meteosat and WEFAX.
TEST(Satellites, TheDefaultParametersAreTheWindowsCommaText) {
  EXPECT_EQ(
      DefaultParameterText(),
      R"("", "", "S C1 H G1.4 B F11035", "N C1 H G1.4 B F11035", "S C1 H G1.4 F11038", "N C1 G1.4 F11038", )"
      R"("S C1 H G1.5 F11022 2HLS", "N C1 H G1.5 F11022 2HLS", "S C1 G2.2 F11026", "N C1 G2.2 F11026", )"
      R"("S C1 G1.5 F11026", "N C1 G1.5 F11026", "S C1 G1.5 F11017", "N C1 G1.5 F11017")");
}

}  // namespace
}  // namespace pellmark::recording
