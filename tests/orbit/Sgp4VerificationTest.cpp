// The model against the verification run its authors publish with it, as Debian's python3-sgp4
// ships it: SGP4-VER.TLE (the element sets, each line 2 followed by start, stop and step in
// minutes) and tcppver.out (the reference positions and velocities for each set).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orbit/Sgp4.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::orbit {
namespace {

// The package's files, found through the package manager so no path is assumed.
std::filesystem::path PackageFile(const std::string& name) {
  FILE* pipe = popen("dpkg -L python3-sgp4 2>/dev/null", "r");
  if (pipe == nullptr) return {};
  char line[4096];
  std::filesystem::path found;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string path(line);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (std::filesystem::path(path).filename() == name) found = path;
  }
  pclose(pipe);
  return found;
}

struct TReference {
  double Minutes;
  TStateVector State;
};

struct TCase {
  std::string Line1, Line2;
  double Start = 0, Stop = 0, Step = 0;
};

struct TVerification {
  std::vector<TCase> Cases;
  // Catalogue number -> its blocks of reference lines (20413 appears twice in the run).
  std::map<int, std::vector<std::vector<TReference>>> References;
};

TVerification LoadVerification() {
  const std::filesystem::path tle = PackageFile("SGP4-VER.TLE"), out = PackageFile("tcppver.out");
  if (tle.empty() || out.empty()) {
    ADD_FAILURE() << "python3-sgp4's SGP4-VER.TLE and tcppver.out not found (dpkg -L python3-sgp4); "
                     "scripts/bootstrap installs the package";
    return {};
  }
  TVerification v;
  std::string pending1;
  for (const std::string& line : test::SplitLines(test::ReadFile(tle))) {
    if (line.starts_with("1 ")) pending1 = line.substr(0, 69);
    if (line.starts_with("2 ") && !pending1.empty()) {
      TCase c{pending1, line.substr(0, 69)};
      std::istringstream rest(line.substr(69));
      rest >> c.Start >> c.Stop >> c.Step;
      v.Cases.push_back(c);
      pending1.clear();
    }
  }
  std::vector<TReference>* block = nullptr;
  for (const std::string& line : test::SplitLines(test::ReadFile(out))) {
    std::istringstream fields(line);
    if (line.find("xx") != std::string::npos) {
      int number = 0;
      fields >> number;
      block = &v.References[number].emplace_back();
      continue;
    }
    TReference r{};
    if (block != nullptr && fields >> r.Minutes >> r.State.Position.X >> r.State.Position.Y >>
                                r.State.Position.Z >> r.State.Velocity.X >> r.State.Velocity.Y >>
                                r.State.Velocity.Z)
      block->push_back(r);
  }
  return v;
}

// The sets that the authors edited by hand to provoke the model's errors carry stale checksums.
bool HandEdited(int catalog) { return catalog >= 33333 && catalog <= 33335; }

TEST(Sgp4Verification, EveryVectorWithinAMetreAndAMillimetreASecond) {
  const TVerification v = LoadVerification();
  ASSERT_GE(v.Cases.size(), 30u);
  std::map<int, int> seen;
  size_t compared = 0;
  double max_dr = 0, max_dv = 0;
  bool near_seen = false, deep_seen = false;
  for (const TCase& c : v.Cases) {
    const int catalog = std::stoi(c.Line1.substr(2, 5));
    const TElementSet elements = ParseElementSet(
        c.Line1, c.Line2, {}, HandEdited(catalog) ? TChecksumRule::Ignore : TChecksumRule::Check);
    const auto references = v.References.find(catalog);
    ASSERT_NE(references, v.References.end()) << catalog;
    const int occurrence = seen[catalog]++;
    ASSERT_LT(occurrence, static_cast<int>(references->second.size())) << catalog;
    const std::vector<TReference>& block = references->second[occurrence];
    if (catalog == 33334) continue;  // fails at its epoch: see the error test
    const TSgp4 model(elements);
    (model.DeepSpace() ? deep_seen : near_seen) = true;
    for (const TReference& r : block) {
      const TSgp4Result result = model.Propagate(r.Minutes);
      ASSERT_TRUE(result.Ok()) << catalog << " at " << r.Minutes << " min: " << Sgp4StatusText(result.Status);
      const double dr = Norm(result.State.Position - r.State.Position);
      const double dv = Norm(result.State.Velocity - r.State.Velocity);
      max_dr = std::max(max_dr, dr);
      max_dv = std::max(max_dv, dv);
      EXPECT_LT(dr, 1e-3) << catalog << " at " << r.Minutes << " min: position off by " << dr * 1000 << " m";
      EXPECT_LT(dv, 1e-6) << catalog << " at " << r.Minutes << " min: velocity off by " << dv * 1e6
                          << " mm/s";
      ++compared;
    }
  }
  EXPECT_TRUE(near_seen && deep_seen);
  EXPECT_GT(compared, 500u);
  std::printf("%zu vectors, largest differences %.3g mm and %.3g mm/s\n", compared, max_dr * 1e6,
              max_dv * 1e6);
}

// Where the reference run stops before a set's stop time, the model refused the next step; the
// documented reasons for those sets.
TEST(Sgp4Verification, DocumentedErrorCases) {
  const TVerification v = LoadVerification();
  struct TExpected {
    int Catalog;
    TSgp4Status Status;
  };
  const TExpected expected[] = {
      {28872, TSgp4Status::Decayed},                  // sub-orbital, lost within the hour
      {29141, TSgp4Status::Decayed},                  // last stage of decay
      {33333, TSgp4Status::NegativeSemiLatusRectum},  // "check error code 4"
  };
  for (const TExpected& e : expected) {
    SCOPED_TRACE(e.Catalog);
    const TCase* found = nullptr;
    for (const TCase& c : v.Cases)
      if (std::stoi(c.Line1.substr(2, 5)) == e.Catalog) found = &c;
    ASSERT_NE(found, nullptr);
    const TSgp4 model(ParseElementSet(found->Line1, found->Line2, {}, TChecksumRule::Ignore));
    const std::vector<TReference>& block = v.References.at(e.Catalog).front();
    const double last = block.back().Minutes;
    ASSERT_LT(last, found->Stop);
    EXPECT_TRUE(model.Propagate(last).Ok());
    const TSgp4Result next = model.Propagate(std::min(last + found->Step, found->Stop));
    EXPECT_EQ(next.Status, e.Status) << Sgp4StatusText(next.Status);
  }
  // A mean motion of 1e-5 revolutions a day is no orbit: refused at once.
  for (const TCase& c : v.Cases) {
    if (std::stoi(c.Line1.substr(2, 5)) != 33334) continue;
    const TElementSet elements = ParseElementSet(c.Line1, c.Line2, {}, TChecksumRule::Ignore);
    EXPECT_THROW(TSgp4{elements}, TSgp4Error);
  }
}

// The published run has no perigee between 156 and 165 km, where the model still keeps the
// atmosphere's standard reference height (it lowers it only below 156 km, and by then drag is
// some 30% stronger for the same B*). Two such sets against python-sgp4, computed now: a day of
// drag separates the two rules by kilometres.
TEST(Sgp4Verification, PerigeesBetween156And165KmKeepTheStandardAtmosphere) {
  struct TLowSet {
    const char* Line2;  // without its checksum
    double PerigeeKm;
  };
  const TLowSet sets[] = {
      {"2 99001  51.6400 200.0000 0060000  90.0000 270.0000 16.28000000  100", 159.0},
      {"2 99001  51.6400 200.0000 0060000  90.0000 270.0000 16.26000000  100", 164.3},
  };
  const std::string line1 = "1 99001U 24001A   24061.50000000  .00050000  00000-0  25000-3 0  9999";
  const std::vector<double> minutes = {0, 90, 360, 720, 1440};
  for (const TLowSet& low : sets) {
    const std::string line2 = std::string(low.Line2) + std::to_string(ElementLineChecksum(low.Line2));
    SCOPED_TRACE(line2);
    const TElementSet elements = ParseElementSet(line1, line2);
    const TSgp4 model(elements);
    ASSERT_FALSE(model.DeepSpace());

    std::vector<std::string> args = {"/usr/bin/python3", PELLMARK_SGP4_VECTORS_SCRIPT, line1, line2};
    for (const double m : minutes) args.push_back(std::to_string(m));
    const test::TProcessRun run = test::RunProcess({args, {}, {}});
    ASSERT_EQ(run.ExitCode, 0) << "the python-sgp4 oracle failed (python3-sgp4 installed?): " << run.Err;
    std::vector<std::string> lines = test::SplitLines(run.Out);
    ASSERT_EQ(lines.size(), minutes.size() + 1) << run.Out;
    // The case must stay in the band it is about.
    double perigee = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "perigee %lf", &perigee), 1) << lines[0];
    EXPECT_NEAR(perigee, low.PerigeeKm, 0.1);
    EXPECT_TRUE(perigee > 156 && perigee < 165) << perigee;
    lines.erase(lines.begin());
    for (const std::string& line : lines) {
      std::istringstream fields(line);
      TReference r{};
      int error = -1;
      fields >> r.Minutes >> r.State.Position.X >> r.State.Position.Y >> r.State.Position.Z >>
          r.State.Velocity.X >> r.State.Velocity.Y >> r.State.Velocity.Z >> error;
      ASSERT_EQ(error, 0) << line;
      const TSgp4Result result = model.Propagate(r.Minutes);
      ASSERT_TRUE(result.Ok()) << r.Minutes << " min: " << Sgp4StatusText(result.Status);
      EXPECT_LT(Norm(result.State.Position - r.State.Position), 1e-3)
          << r.Minutes << " min: position off by " << Norm(result.State.Position - r.State.Position) << " km";
      EXPECT_LT(Norm(result.State.Velocity - r.State.Velocity), 1e-6) << r.Minutes << " min";
    }
  }
}

}  // namespace
}  // namespace pellmark::orbit
