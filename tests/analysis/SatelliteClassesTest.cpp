#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/SatelliteClasses.hpp"

namespace pellmark::analysis {
namespace {

TEST(SatelliteClasses, CodesAndNamesAgree) {
  static_assert(sizeof(TSatelliteClass) == 1);
  const struct {
    TSatelliteClass code;
    int value;
    const char* name;
  } table[] = {{scUnknown, 0, "Unknown"}, {scMeteor, 1, "Meteor"},     {scResurs, 2, "Resurs"},
               {scNOAA, 3, "NOAA"},       {scOkean, 4, "Okean"},       {scSich, 5, "Sich"},
               {scOkeanO, 6, "Okean-O"},  {scMeteosat, 7, "Meteosat"}, {scWEFAX, 8, "WEFAX"}};
  for (const auto& row : table) {
    EXPECT_EQ(static_cast<int>(row.code), row.value);
    EXPECT_EQ(SatelliteClassNames[row.value], row.name);
    EXPECT_EQ(SatelliteClassName(row.code), row.name);
  }
  EXPECT_EQ(SatelliteClassName(static_cast<TSatelliteClass>(200)), "Unknown");
}

// A pass's class is the last class whose upper-case name begins its satellite, so which names
// begin which others decides it: only Okean begins another (Okean-O, which comes after it);
// Meteor does not begin Meteosat.
TEST(SatelliteClasses, PrefixRelationsTheMatchingReliesOn) {
  auto upper = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  std::vector<std::pair<std::string, std::string>> prefixes;
  for (const std::string_view shorter : SatelliteClassNames) {
    for (const std::string_view longer : SatelliteClassNames) {
      if (shorter != longer && upper(longer).rfind(upper(shorter), 0) == 0) {
        prefixes.emplace_back(shorter, longer);
      }
    }
  }
  EXPECT_EQ(prefixes, (std::vector<std::pair<std::string, std::string>>{{"Okean", "Okean-O"}}));
}

}  // namespace
}  // namespace pellmark::analysis
