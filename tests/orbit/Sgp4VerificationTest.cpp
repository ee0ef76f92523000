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

}  // namespace
}  // namespace pellmark::orbit
