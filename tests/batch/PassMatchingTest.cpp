#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/PassMatching.hpp"
#include "passlist/PassDetails.hpp"
#include "passlist/WholeNumber.hpp"

namespace pellmark::batch {
namespace {

const platform::LocalDateTime kNow{2026, 6, 20, 10, 30, 0, 0};

struct Pass {
  const char* time_key;
  const char* satellite;
  int32_t minutes;
};

core::StringList MakePasses(const std::vector<Pass>& passes) {
  core::StringList list;
  for (const Pass& p : passes) {
    auto details = std::make_unique<passlist::TPassDetails>();
    details->PassId = p.time_key;
    details->TimeKey = p.time_key;
    details->Satellite = p.satellite;
    details->Minutes = p.minutes;
    list.Add(p.time_key, std::move(details));
  }
  return list;
}

TEST(FindPass, LatestQualifyingPassIsJudgedAlone) {
  const struct Case {
    const char* what;
    const char* path;
    const char* class_name;
    int64_t size;
    int32_t offset;
    std::vector<Pass> passes;
    std::optional<int> expected;
  } cases[] = {
      {"local time an hour east of UTC",
       "/in/0615003012.wav",
       "NOAA",
       2000000,
       -60,
       {{"06142300", "NOAA 14", 15}, {"06150025", "NOAA 15", 15}},
       0},
      {"same recording taken as UTC",
       "/in/0615003012.wav",
       "NOAA",
       2000000,
       0,
       {{"06142300", "NOAA 14", 15}, {"06150025", "NOAA 15", 15}},
       1},
      {"a pass one minute later matches first",
       "/in/06151230x.wav",
       "NOAA",
       2000000,
       0,
       {{"06151215", "NOAA 14", 15}, {"06151231", "NOAA 15", 15}},
       1},
      {"two minutes later is past the limit key",
       "/in/06151230x.wav",
       "NOAA",
       2000000,
       0,
       {{"06151215", "NOAA 14", 15}, {"06151232", "NOAA 15", 15}},
       0},
      {"whole minutes equal to the pass",
       "/in/06151230.wav",
       "NOAA",
       14000000,
       0,
       {{"06151215", "NOAA 14", 10}},
       0},
      {"one minute longer than the pass",
       "/in/06151230.wav",
       "NOAA",
       14553000,
       0,
       {{"06151215", "NOAA 14", 10}},
       std::nullopt},
      {"a too-short pass is passed over for an earlier one",
       "/in/06151230.wav",
       "NOAA",
       14553000,
       0,
       {{"06151200", "NOAA 12", 30}, {"06151215", "NOAA 14", 10}},
       0},
      {"Sich takes an Okean-O pass",
       "/in/06151230.wav",
       "Sich",
       2000000,
       0,
       {{"06151220", "OKEAN-O 1", 15}},
       0},
      {"Sich takes an Okean pass", "/in/06151230.wav", "Sich", 2000000, 0, {{"06151220", "OKEAN 3", 15}}, 0},
      {"Okean does not take a Sich pass",
       "/in/06151230.wav",
       "Okean",
       2000000,
       0,
       {{"06151220", "SICH-1", 15}},
       std::nullopt},
      {"other classes never match",
       "/in/06151230.wav",
       "Meteor",
       2000000,
       0,
       {{"06151220", "NOAA 14", 15}},
       std::nullopt},
      {"a GOES pass matches no class",
       "/in/06151230.wav",
       "NOAA",
       2000000,
       0,
       {{"06151220", "GOES 8", 15}},
       std::nullopt},
      {"30 February is 1 March", "/in/02301200.wav", "NOAA", 2000000, 0, {{"03011150", "NOAA 14", 15}}, 0},
      {"new year by the offset",
       "/in/12312359.wav",
       "NOAA",
       2000000,
       1,
       {{"01010000", "NOAA 14", 15}, {"12312350", "NOAA 15", 15}},
       0},
      {"across an hour: 55 matches",
       "/in/06151305.wav",
       "NOAA",
       2000000,
       0,
       {{"06151250", "NOAA 14", 30}},
       0},
      {"across an hour: 65 does not, earlier passes untried",
       "/in/06151305.wav",
       "NOAA",
       2000000,
       0,
       {{"06151210", "NOAA 14", 60}, {"06151240", "NOAA 15", 30}},
       std::nullopt},
      {"across midnight never",
       "/in/06160005.wav",
       "NOAA",
       2000000,
       0,
       {{"06152359", "NOAA 14", 30}},
       std::nullopt},
      {"no passes", "/in/06151230.wav", "NOAA", 2000000, 0, {}, std::nullopt},
      // The difference of the keys as numbers: 59 matches, 60 does not (across the hour that
      // is 19 and 20 minutes).
      {"key difference 59", "/in/06151304.wav", "NOAA", 2000000, 0, {{"06151245", "NOAA 14", 30}}, 0},
      {"key difference 60",
       "/in/06151305.wav",
       "NOAA",
       2000000,
       0,
       {{"06151245", "NOAA 14", 30}},
       std::nullopt},
      // The limit key is the recording's key plus one as a number, with no carry: at hh:59 it
      // is hh:60, so a pass at the next full hour (day, month) is past it and the earlier
      // pass is judged.
      {"at hh:59 the next hour's pass is past the limit",
       "/in/06151259.wav",
       "NOAA",
       2000000,
       0,
       {{"06151250", "NOAA 14", 15}, {"06151300", "NOAA 15", 15}},
       0},
      {"at 23:59 the next day's pass is past the limit",
       "/in/06152359.wav",
       "NOAA",
       2000000,
       0,
       {{"06152350", "NOAA 14", 15}, {"06160000", "NOAA 15", 15}},
       0},
      {"on the last day of a month the next month's pass is past the limit",
       "/in/06302359.wav",
       "NOAA",
       2000000,
       0,
       {{"06302350", "NOAA 14", 15}, {"07010000", "NOAA 15", 15}},
       0},
      {"a minute's offset carries the recording itself into the next month",
       "/in/06302359.wav",
       "NOAA",
       2000000,
       1,
       {{"06302350", "NOAA 14", 15}, {"07010000", "NOAA 15", 15}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::StringList passes = MakePasses(c.passes);
    EXPECT_EQ(FindPass(passes, c.path, c.class_name, c.size, c.offset, kNow), c.expected);
  }
}

TEST(FindPass, AnAcceptedPassWithAMalformedKeyIsAnError) {
  // A blank sorts before the digits, so the key passes the limit test and then fails to read.
  const core::StringList passes = MakePasses({{"0615 230", "NOAA 14", 15}});
  EXPECT_THROW(FindPass(passes, "/in/06151230.wav", "NOAA", 2000000, 0, kNow), passlist::EConvertError);
}

}  // namespace
}  // namespace pellmark::batch
