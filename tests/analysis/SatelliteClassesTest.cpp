#include <gtest/gtest.h>

#include <string>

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

TEST(SatelliteClasses, PrefixRelationsTheMatchingReliesOn) {
  auto upper = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string okeanO = upper(SatelliteClassNames[scOkeanO]);
  EXPECT_EQ(okeanO.rfind(upper(SatelliteClassNames[scOkean]), 0), 0u);
  const std::string meteosat = upper(SatelliteClassNames[scMeteosat]);
  EXPECT_NE(meteosat.rfind(upper(SatelliteClassNames[scMeteor]), 0), 0u);
}

}  // namespace
}  // namespace pellmark::analysis
