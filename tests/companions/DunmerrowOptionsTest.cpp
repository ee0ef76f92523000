// The decoder's command line as its main reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "dunmerrow/Options.hpp"

namespace pellmark::dunmerrow {
namespace {

using std::chrono::milliseconds;

TDunmerrowOptions Read(std::vector<std::string_view> args) {
  TDunmerrowOptions options;
  DunmerrowCommandLine(options).Parse(args);
  return options;
}

// A wait too long for a clock to count down is a wait without end, never a number that wraps
// round to a wait of no time at all (or to undefined behaviour in the conversion).
TEST(DunmerrowOptions, LockTimeoutBecomesAWaitOrNoLimit) {
  const struct {
    std::string_view Text;
    std::optional<milliseconds> Wait;
  } cases[] = {
      {"600", milliseconds(600000)}, {"0.2", milliseconds(200)},
      {"0", milliseconds(0)},        {"1e9", milliseconds(1000000000000)},
      {"1.5e9", std::nullopt},       {"1e300", std::nullopt},
      {"inf", std::nullopt},         {"infinity", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(LockWait(Read({"--lock-timeout", c.Text, "a.wav", "b.png"})), c.Wait);
  }
  EXPECT_EQ(LockWait(Read({"a.wav", "b.png"})), milliseconds(600000));
}

TEST(DunmerrowOptions, LockTimeoutRefusesWhatIsNotSeconds) {
  for (const std::string_view text : {"-1", "nan", "ten", "5s", "-inf"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Read({"--lock-timeout", text, "a.wav", "b.png"}), core::TUsageError);
  }
}

}  // namespace
}  // namespace pellmark::dunmerrow
