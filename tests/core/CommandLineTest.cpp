#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandLine.hpp"

namespace pellmark::core {
namespace {

// What a walk over the arguments makes of them: "flag", "opt=VALUE", "opt missing", "arg X".
std::vector<std::string> Walk(std::vector<const char*> args) {
  args.insert(args.begin(), "program");
  TCommandLine line(static_cast<int>(args.size()), args.data());
  std::vector<std::string> seen;
  while (line.Next()) {
    if (line.Flag("-q", "--quiet")) {
      seen.push_back("flag");
    } else if (line.Option("--at")) {
      const std::optional<std::string> value = line.Value();
      seen.push_back(value ? "opt=" + *value : "opt missing");
    } else if (line.LooksLikeOption()) {
      seen.push_back("unknown " + line.Arg());
    } else {
      seen.push_back("arg " + line.Arg());
    }
  }
  return seen;
}

TEST(CommandLine, ValuesFollowOrAreJoinedAndDashesEndTheOptions) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Walk({"--at", "5", "x"}), (V{"opt=5", "arg x"}));
  EXPECT_EQ(Walk({"--at=5", "x"}), (V{"opt=5", "arg x"}));
  EXPECT_EQ(Walk({"--at=", "x"}), (V{"opt=", "arg x"}));
  EXPECT_EQ(Walk({"--at", "-74.0", "-q"}), (V{"opt=-74.0", "flag"}));  // a negative number is a value
  EXPECT_EQ(Walk({"--at", "--quiet"}), (V{"opt=--quiet"}));
  EXPECT_EQ(Walk({"x", "--at"}), (V{"arg x", "opt missing"}));
  EXPECT_EQ(Walk({"--quiet=1", "--atx", "-", "-q"}),
            (V{"unknown --quiet=1", "unknown --atx", "arg -", "flag"}));
  EXPECT_EQ(Walk({"-q", "--", "-q", "--", "--at"}), (V{"flag", "arg -q", "arg --", "arg --at"}));
}

TEST(CommandLine, NumbersAreWholeTextsInTheirRange) {
  EXPECT_EQ(NumberIn("0", 0, 60), 0.0);
  EXPECT_EQ(NumberIn("60", 0, 60), 60.0);
  EXPECT_EQ(NumberIn("-1.5", -2, 0), -1.5);
  for (const char* bad : {"", " 1", "1 ", "1s", "60.001", "-0.1", "nan", "--1"}) {
    EXPECT_EQ(NumberIn(bad, 0, 60), std::nullopt) << bad;
  }
  EXPECT_EQ(NumberIn("inf", 0, HUGE_VAL), HUGE_VAL);
}

}  // namespace
}  // namespace pellmark::core
