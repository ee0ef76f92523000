// A recording's identity from its path: the minute of its name (the run's reading and the
// strict one), its year, its zone and its start in UTC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <fstream>

#include "recording/RecordingIdentity.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/ScopedTz.hpp"
#include "support/TempDir.hpp"

namespace pellmark::recording {
namespace {

const platform::LocalDateTime kNow{2026, 6, 20, 10, 30, 0, 0};

TEST(RecordingTime, FieldsFromTheNameCarriesAndImpossibleDates) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"/in/06151230.wav", "06151230"},
      {"/in/0615003012.wav", "06150030"},
      {"/data/a.b/06151230x.WAV", "06151230"},
      {"/in/02291200.wav", "02291200"},  // year 2000 has a 29 February
      {"/in/02301200.wav", "03011200"},  // 30 February: the first of the next month
      {"/in/06302375.wav", "07010000"},  // minute carries, hour carries, 31 June moves on
      {"/in/06151275.wav", "06151300"},
      {"/in/06156230.wav", "06160030"},
      {"/in/12322300.wav", "01012300"},  // after December comes January, still of 2000
      {"/in/00151200.wav", "01011200"},
      {"/in/0615.wav", "06151030"},      // hour and minute from now
      {"/in/06x51230.wav", "06201030"},  // from the first field that is not a number, now
      {"/in/.wav", "06201030"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TRecordingTime time = RecordingTime(c.path, kNow);
    EXPECT_EQ(time.Year, 2000);
    EXPECT_EQ(TimeKey(time), c.key);
  }
}

TEST(RecordingTime, ShiftCarriesThroughTheWholeCalendar) {
  EXPECT_EQ(AddMinutes(TRecordingTime{2000, 12, 31, 23, 59}, 1), (TRecordingTime{2001, 1, 1, 0, 0}));
  EXPECT_EQ(AddMinutes(TRecordingTime{2000, 6, 15, 0, 30}, -60), (TRecordingTime{2000, 6, 14, 23, 30}));
  EXPECT_EQ(AddMinutes(TRecordingTime{2000, 3, 1, 0, 10}, -11), (TRecordingTime{2000, 2, 29, 23, 59}));
  EXPECT_EQ(AddMinutes(TRecordingTime{2000, 1, 1, 0, 0}, -1), (TRecordingTime{1999, 12, 31, 23, 59}));
  EXPECT_EQ(AddMinutes(TRecordingTime{2000, 6, 15, 12, 0}, 0), (TRecordingTime{2000, 6, 15, 12, 0}));
}

TEST(NameMinute, OnlyAWholeRealMinuteAtTheStartOfTheName) {
  const struct {
    const char* path;
    const char* key;  // nullptr: no minute
  } cases[] = {
      {"/in/06151230.wav", "06151230"},
      {"/in/0615123012_noaa.wav", "06151230"},  // the rest of the name is free
      {"/in/02291200.wav", "02291200"},         // it may have been a leap year
      {"/in/02301200.wav", nullptr},
      {"/in/06151275.wav", nullptr},  // no carry: the name is not a time
      {"/in/06152430.wav", nullptr},
      {"/in/13011200.wav", nullptr},
      {"/in/00151200.wav", nullptr},
      {"/in/0615123.wav", nullptr},
      {"/in/0615.wav", nullptr},
      {"/in/gqrx_20240615_123300.wav", nullptr},
      {"/2018/07041859", "07041859"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<TRecordingTime> minute = NameMinute(c.path);
    ASSERT_EQ(minute.has_value(), c.key != nullptr);
    if (minute) {
      EXPECT_EQ(TimeKey(*minute), c.key);
    }
  }
}

TEST(RecordingYear, TheInnermostYearFolderElseTheModificationTimeInTheNamesZone) {
  struct Case {
    const char* path;
    std::time_t mtime;
    TRecordingZone zone;
    int year;
  };
  const std::time_t june_2021 = 1624190400;      // 2021-06-20 12:00 UTC
  const std::time_t new_year_2022 = 1640995500;  // 2022-01-01 00:05 UTC
  const std::time_t old_year_2021 = 1640993400;  // 2021-12-31 23:30 UTC
  const TRecordingZone utc{};
  const TRecordingZone two_east{true, -120};  // local = UTC + 2 h
  const TRecordingZone five_west{true, 300};  // local = UTC - 5 h
  const Case cases[] = {
      {"/data/2019/06/06151235.wav", june_2021, utc, 2019},
      {"/data/2019/2020/06151235.wav", june_2021, utc, 2020},  // innermost wins
      {"2018/06151235.wav", june_2021, utc, 2018},             // relative path, first segment
      {"/data/1977/06151235.wav", june_2021, utc, 2021},       // before the first year: not a year folder
      {"/data/1978/06151235.wav", june_2021, utc, 1978},
      {"/data/2099/06151235.wav", june_2021, utc, 2099},
      {"/data/2100/06151235.wav", june_2021, utc, 2021},
      {"/data/20190/06151235.wav", june_2021, utc, 2021},  // five digits
      {"/data/x2019/06151235.wav", june_2021, utc, 2021},
      {"/data/2019.wav", june_2021, utc, 2021},  // the file name is not a folder
      {"06151235.wav", june_2021, utc, 2021},
      {"/2018/07041859.wav", new_year_2022, utc, 2018},  // the folder, whatever the file's time
      // A pass over New Year, written after midnight: December's name, January's file.
      {"/in/12312350.wav", new_year_2022, utc, 2021},
      {"/in/01010000.wav", new_year_2022, utc, 2022},
      {"/in/12010000.wav", new_year_2022, utc, 2021},
      {"/in/11302350.wav", new_year_2022, utc, 2022},
      // A file written before its name's minute in the same month is still of its own year.
      {"/in/06151235.wav", 1623758400, utc, 2021},  // 2021-06-15 12:00 UTC
      // In the name's own zone: 23:30 UTC on 31 December is 01:30 on 1 January two hours east,
      // and 00:05 UTC on 1 January is 19:05 on 31 December five hours west.
      {"/in/01010100.wav", old_year_2021, two_east, 2022},
      {"/in/01010100.wav", old_year_2021, utc, 2021},
      {"/in/12312350.wav", old_year_2021, two_east, 2021},
      {"/in/12311900.wav", new_year_2022, five_west, 2021},
      {"/in/01010100.wav", new_year_2022, five_west, 2021},
      {"/in/gqrx_20240615.wav", new_year_2022, utc, 2022},  // no minute in the name: the file's year
      // A recorder that names and closes its file within one minute: the name's minute is the
      // modification's, of the modification's year, at New Year too and in the name's zone.
      {"/in/06151235.wav", 1623760500, utc, 2021},              // 2021-06-15 12:35:00 UTC
      {"/in/06151235.wav", 1623760559, utc, 2021},              // 12:35:59
      {"/in/01010000.wav", 1640995200, utc, 2022},              // 2022-01-01 00:00:00 UTC
      {"/in/12312359.wav", 1640995140, utc, 2021},              // 2021-12-31 23:59:00 UTC
      {"/in/01010000.wav", 1640995200 - 7200, two_east, 2022},  // 00:00 two hours east
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RecordingYear(c.path, c.mtime, c.zone), c.year);
  }
}

TEST(RecordingYear, AFileOnDiskByItsModificationTimeAMissingOneByItsFoldersAlone) {
  test::TempDir dir;
  const std::string path = (dir.Path() / "12312350.wav").string();
  std::ofstream(path) << "x";
  const struct timeval times[2] = {{1640995500, 0}, {1640995500, 0}};  // 2022-01-01 00:05 UTC
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
  EXPECT_EQ(RecordingYear(path, TRecordingZone{}), 2021);
  EXPECT_EQ(RecordingYear((dir.Path() / "gone" / "06151230.wav").string(), TRecordingZone{}), std::nullopt);
  EXPECT_EQ(RecordingYear((dir.Path() / "2019" / "06151230.wav").string(), TRecordingZone{}), 2019);
}

TEST(RecordingZone, TheOffsetInForceOnlyWhenLocalTimeIsOn) {
  platform::TimeZoneInformation zone;
  zone.bias = -60;
  zone.daylightBias = -60;
  const struct {
    platform::TimeZoneState state;
    int32_t offset;
  } cases[] = {
      {platform::TimeZoneState::Standard, -60},
      {platform::TimeZoneState::Daylight, -120},
      {platform::TimeZoneState::NoDaylightRules, -60},
      {platform::TimeZoneState::Invalid, 0},
  };
  for (const auto& c : cases) {
    zone.state = c.state;
    EXPECT_EQ(RecordingZone(true, zone), (TRecordingZone{true, c.offset}));
    EXPECT_EQ(RecordingZone(false, zone), TRecordingZone{});
  }
}

TEST(RecordingZone, TheControllersStoredSettingAndTheZoneNow) {
  test::TempDir dir;
  const test::ScopedTz tz("XST-3");  // three hours east of UTC, no daylight time
  settings::RegistryStore store(dir.Path() / "registry.reg");
  EXPECT_EQ(StoredRecordingZone(store), TRecordingZone{});  // nothing stored: UTC
  ASSERT_TRUE(store.WriteDword(settings::ProgramSettingsKey("pellmark"), "UseLocalTime", 1));
  EXPECT_EQ(StoredRecordingZone(store), (TRecordingZone{true, -180}));
  EXPECT_EQ(StoredRecordingZone(store, "pellmark-copy"), TRecordingZone{});  // another program's key
  ASSERT_TRUE(store.WriteDword(settings::ProgramSettingsKey("pellmark"), "UseLocalTime", 0));
  EXPECT_EQ(StoredRecordingZone(store), TRecordingZone{});
}

TEST(RecordingIdentity, TheNamesMinuteInItsYearAndZoneGivesTheStartInUtc) {
  const TRecordingZone two_east{true, -120};
  // 2024-06-15 12:30 UTC is 14:30 two hours east.
  const std::optional<TRecordingIdentity> named = NamedIdentity("/in/06151430.wav", 2024, two_east);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->StartUtc, 1718454600);
  EXPECT_EQ(named->Minute, (TRecordingTime{2024, 6, 15, 14, 30}));
  EXPECT_EQ(named->Zone, two_east);
  EXPECT_EQ(RunIdentity("/in/06151430.wav", 2024, two_east, kNow).StartUtc, 1718454600);
  // Past midnight back into the old year.
  EXPECT_EQ(RunIdentity("/in/01010030.wav", 2025, two_east, kNow).StartUtc, 1735684200);  // 2024-12-31 22:30
  // 29 February of a common year: no such minute for the strict reading, 1 March for the run's.
  EXPECT_FALSE(NamedIdentity("/in/02291200.wav", 2023, TRecordingZone{}));
  EXPECT_EQ(RunIdentity("/in/02291200.wav", 2023, TRecordingZone{}, kNow).StartUtc, 1677672000);
  EXPECT_FALSE(NamedIdentity("/in/gqrx.wav", 2023, TRecordingZone{}));
}

}  // namespace
}  // namespace pellmark::recording
