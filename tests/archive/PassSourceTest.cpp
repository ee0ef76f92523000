// The passes of a recording's year: pass lists merged with their dated lines kept to their
// years.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "archive/PassSource.hpp"
#include "archive/Shard.hpp"
#include "passlist/PassDetails.hpp"
#include "support/TempDir.hpp"

namespace pellmark::archive {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> Keys(const TPassSet& set) {
  std::vector<std::string> keys;
  for (int i = 0; i < set.Passes.Count(); ++i) {
    const auto* pass = set.Passes.ObjectAs<passlist::TPassDetails>(i);
    keys.push_back(pass->TimeKey + " " + pass->Satellite);
  }
  return keys;
}

TEST(PassSourceTest, DatedListsOfTwoYearsMergedWithUndatedLines) {
  test::TempDir dir;
  const std::string y2019 = test::WriteFile(dir / "2019.txt",
                                            "201906151230 N 15 NOAA 15\r\n201912301000 S 15 NOAA 19\r\n"
                                            "201906151230 n 15 noaa 15\r\n")  // the same line again
                                .string();
  const std::string y2020 =
      test::WriteFile(dir / "2020.txt", "202001021100 S 15 NOAA 18\n202006151240 N 15 NOAA 18\n").string();
  const std::string undated = test::WriteFile(dir / "old.txt", "03011200 S 12 METEOR 3-5\n").string();
  TPassListSource source({y2019, y2020, undated});
  EXPECT_EQ(source.Lines().Count(), 5);
  for (int year : {2019, 2020, 2021}) source.Prepare(year);

  const TPassSet& s2019 = source.PassesFor(2019);
  EXPECT_THAT(Keys(s2019), ElementsAre("03011200 METEOR 3-5", "06151230 NOAA 15", "12301000 NOAA 19"));
  EXPECT_EQ(s2019.FirstPassDay, "0301");
  EXPECT_EQ(s2019.LastPassDay, "1230");
  // The 2020 passes in time order, the undated one between them; the day range is 2020's
  // alone, not "0615" to "0102" across the merged years.
  const TPassSet& s2020 = source.PassesFor(2020);
  EXPECT_THAT(Keys(s2020), ElementsAre("01021100 NOAA 18", "03011200 METEOR 3-5", "06151240 NOAA 18"));
  EXPECT_EQ(s2020.FirstPassDay, "0102");
  EXPECT_EQ(s2020.LastPassDay, "0615");
  EXPECT_THAT(Keys(source.PassesFor(2021)), ElementsAre("03011200 METEOR 3-5"));
  EXPECT_THROW(source.PassesFor(2022), std::logic_error);
}

TEST(PassSourceTest, AListThatCannotBeReadOrHoldsABadDurationStopsTheRunWithItsName) {
  test::TempDir dir;
  const std::string bad =
      test::WriteFile(dir / "bad.txt", "06151230 S 15 NOAA 15\n06151300 S 1x NOAA 15\n").string();
  try {
    TPassListSource source({bad});
    FAIL() << "a bad duration was taken";
  } catch (const EPassListError& error) {
    EXPECT_THAT(error.what(), HasSubstr("bad.txt, line 2: '1X' is not a valid whole number"));
  }
  EXPECT_THROW(TPassListSource({(dir / "missing.txt").string()}), EPassListError);
  EXPECT_THROW(TPassListSource({dir.Path().string()}), EPassListError);  // a folder
}

TEST(ShardTest, ParsesIOfNAndRefusesTheRest) {
  EXPECT_EQ(ParseShard("1/1").Index, 1u);
  EXPECT_EQ(ParseShard("3/7").Count, 7u);
  EXPECT_EQ(ParseShard("100000/100000").Index, 100000u);
  for (const char* bad : {"", "1", "0/3", "4/3", "1/0", "-1/3", "1/3x", "a/b", "1//3", " 1/3", "1/100001"}) {
    EXPECT_THROW(ParseShard(bad), std::invalid_argument) << bad;
  }
}

TEST(ShardTest, APathAlwaysFallsInTheSamePartAndThePartsShareTheWork) {
  // Fixed by the path alone, so machines with different builds still agree on the split.
  EXPECT_EQ(ShardOf("2019/06151235.wav", 3), ShardOf(std::string("2019/") + "06151235.wav", 3));
  EXPECT_EQ(ShardOf("", 5), 14695981039346656037ull % 5 + 1);
  size_t counts[3] = {};
  for (int i = 0; i < 3000; ++i) ++counts[ShardOf("2019/" + std::to_string(i) + ".wav", 3) - 1];
  for (size_t count : counts) EXPECT_GT(count, 850u);
}

}  // namespace
}  // namespace pellmark::archive
