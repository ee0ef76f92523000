#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/CommandLine.hpp"

namespace pellmark::core {
namespace {

using V = std::vector<std::string>;

// What one command line makes of the arguments: each option's values in the order they were
// handed over ("at=5", "quiet", "station=1,2"), then "arg X" for each plain argument, or
// "error: TEXT", or "help" / "version".
V Read(std::vector<std::string_view> args, bool plain = true) {
  V seen, plain_args;
  bool quiet = false;
  TCommandLine line("prog");
  line.Flag({"-q", "--quiet"}, quiet)
      .Option({"--at"}, [&](const std::string& v) { seen.push_back("at=" + v); })
      .Option(
          {"-j", "--jobs"}, [&](const std::string& v) { seen.push_back("jobs=" + v); }, "a number")
      .Values(
          {"--station"}, 2, 3,
          [&](const V& values) {
            std::string joined;
            for (const std::string& v : values) joined += (joined.empty() ? "" : ",") + v;
            seen.push_back("station=" + joined);
          },
          "LAT LON [HEIGHT]", [](const std::string& v) { return NumberIn(v, -1e9, 1e9).has_value(); })
      .Values(
          {"--tle"}, 1, SIZE_MAX,
          [&](const V& files) { seen.push_back(std::to_string(files.size()) + " tle"); }, "files");
  if (plain) line.Plain(plain_args);
  try {
    switch (line.Parse(args)) {
      case TCommandLine::TAnswer::Help:
        seen.push_back("help");
        break;
      case TCommandLine::TAnswer::Version:
        seen.push_back("version");
        break;
      case TCommandLine::TAnswer::Run:
        break;
    }
  } catch (const TUsageError& e) {
    return {std::string("error: ") + e.what()};
  }
  if (quiet) seen.insert(seen.begin(), "quiet");
  for (const std::string& a : plain_args) seen.push_back("arg " + a);
  return seen;
}

TEST(CommandLine, ValuesFollowOrAreJoinedAndDashesEndTheOptions) {
  const struct {
    std::vector<std::string_view> Args;
    V Seen;
  } cases[] = {
      {{"--at", "5", "x"}, {"at=5", "arg x"}},
      {{"--at=5", "x"}, {"at=5", "arg x"}},
      {{"--at", "-74.0", "-q"}, {"quiet", "at=-74.0"}},  // a negative number is a value
      {{"--at", "--quiet"}, {"at=--quiet"}},             // a value is taken as it is
      {{"-j", "4", "--jobs=5"}, {"jobs=4", "jobs=5"}},
      {{"-q", "--", "-q", "--", "--at"}, {"quiet", "arg -q", "arg --", "arg --at"}},
      {{"-", "-5", "a b", "-x y"}, {"arg -", "arg -5", "arg a b", "arg -x y"}},  // never options
      {{"--station", "40.7", "-74.0", "x"}, {"station=40.7,-74.0", "arg x"}},
      {{"--station", "40.7", "-74.0", "-12", "x"}, {"station=40.7,-74.0,-12", "arg x"}},
      {{"--station", "1", "2", "3", "4"}, {"station=1,2,3", "arg 4"}},
      {{"--tle", "a", "b", "-q", "c"}, {"quiet", "2 tle", "arg c"}},
      {{"--tle", "a", "--", "-q"}, {"1 tle", "arg -q"}},
      {{"--bogus", "--help"}, {"error: unknown argument '--bogus'"}},
      {{"--quiet=1"}, {"error: unknown argument '--quiet=1'"}},
      {{"--att", "1"}, {"error: unknown argument '--att'"}},
      {{"x", "--at"}, {"error: --at wants a value"}},
      {{"--at="}, {"error: --at wants a value"}},  // no program takes an empty value
      {{"--at", ""}, {"error: --at wants a value"}},
      {{"-j"}, {"error: -j wants a number"}},
      {{"--station", "1"}, {"error: --station wants LAT LON [HEIGHT]"}},
      {{"--tle", "--at", "1"}, {"error: --tle wants files"}},
      {{"x", "-h", "--version"}, {"help", "arg x"}},
      {{"-V"}, {"version"}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (std::string_view a : c.Args) trace += "[" + std::string(a) + "]";
    EXPECT_EQ(Read(c.Args), c.Seen) << trace;
  }
  EXPECT_EQ(Read({"x"}, false), (V{"error: unknown argument 'x'"}));
}

TEST(CommandLine, ARefusalNamesTheProgramAndItsHelp) {
  const TCommandLine line("pellmark import");
  std::ostringstream err;
  EXPECT_EQ(line.Refuse(TUsageError("--to wants a folder"), err), 2);
  EXPECT_EQ(err.str(), "pellmark import: --to wants a folder\nTry 'pellmark import --help'.\n");
}

// Every command answers --help and --version before its own checks run, tells a mistake its
// checks find as any other, and runs only when nothing was asked and nothing was wrong.
TEST(CommandLine, AnAnswerComesBeforeTheChecksAndAMistakeIsToldOneWay) {
  struct TCase {
    std::vector<std::string_view> args;
    std::optional<int> status;
    std::string out, err;
    bool checked;
  };
  const std::vector<TCase> cases = {
      {{"file", "--help"}, 0, "usage\n", "", false},
      {{"-V"}, 0, "prog 1.2\n", "", false},
      {{"--bogus"}, 2, "", "prog: unknown argument '--bogus'\nTry 'prog --help'.\n", false},
      {{}, 2, "", "prog: nothing to do\nTry 'prog --help'.\n", true},
      {{"file"}, std::nullopt, "", "", true},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> plain;
    TCommandLine line("prog");
    line.Plain(plain);
    std::ostringstream out, err;
    bool checked = false;
    const std::optional<int> status = line.Answer(
        c.args, out, err, [](std::ostream& o) { o << "usage\n"; }, "prog 1.2",
        [&] {
          checked = true;
          if (plain.empty()) throw TUsageError("nothing to do");
        });
    const std::string what = c.args.empty() ? "(none)" : std::string(c.args[0]);
    EXPECT_EQ(status, c.status) << what;
    EXPECT_EQ(out.str(), c.out) << what;
    EXPECT_EQ(err.str(), c.err) << what;
    EXPECT_EQ(checked, c.checked) << what;
  }
}

TEST(CommandLine, UndocumentedOptionsAreThoseTheHelpDoesNotName) {
  bool flag = false;
  std::string value;
  TCommandLine line("prog");
  line.Flag({"--maps"}, flag).Option({"-j", "--jobs"}, value).Flag({"-n", "--dry-run"}, flag);
  EXPECT_EQ(line.Undocumented("--help, --version\n[--jobs N] [--dry-run]\n"), (V{"--maps"}));
  // Part of a longer name is no mention.
  EXPECT_EQ(line.Undocumented("--help --version --jobs --dry-run --maps-x x--maps"), (V{"--maps"}));
  EXPECT_EQ(line.Undocumented("-h -V -j -n --maps"), (V{"--help", "--version", "--jobs", "--dry-run"}));
  EXPECT_EQ(line.Undocumented("[--help|--version] --jobs=N, --dry-run; (--maps)"), V{});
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
