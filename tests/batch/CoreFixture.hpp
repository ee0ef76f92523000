#pragma once
// A controller core on a temporary settings store (QUENMOOR_REGISTRY points into a fresh
// folder for the test's lifetime), an in-memory view, a fixed clock, a fixed time zone and
// a sleeper that records what was asked and sleeps a thousandth of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MemoryView.hpp"
#include "batch/MainCore.hpp"
#include "platform/Clock.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"

namespace pellmark::batch::test {

class TRecordingSleep : public platform::ISleep {
 public:
  void Sleep(int32_t ms) override {
    requests.push_back(ms);
    scaled_.Sleep(ms);
  }
  std::vector<int32_t> requests;

 private:
  platform::TSleeper scaled_{0.001};
};

inline constexpr char kProgramName[] = "pellmark";
inline constexpr char kProgramKey[] = "\\Software\\Quenmoor\\pellmark";

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  ~CoreTest() override;

  // Registers Orbelin (results folder Results() unless told otherwise; nullopt writes no
  // "ResultsPath") and Dunmerrow, as the companions do on their first start.
  void RegisterOrbelin(std::optional<std::string> results_path);
  void RegisterOrbelin() { RegisterOrbelin(Results()); }
  void RegisterDunmerrow();
  void RegisterCompanions() {
    RegisterOrbelin();
    RegisterDunmerrow();
  }
  // The results folder, ending in '/'.
  std::string Results() const { return (dir_.Path() / "results").string() + "/"; }
  void WritePassList(const std::string& text, const std::string& name = "PassList.txt");

  // A new core, FormCreate run. The previous one, if any, is closed first.
  TMainCore& Start();
  // FormDestroy and the core gone; the settings are in the store afterwards.
  void Close();

  pellmark::test::TempDir dir_;
  std::filesystem::path store_path_;
  std::unique_ptr<settings::RegistryStore> store_;
  TMemoryView view_;
  platform::TFixedClock clock_{platform::LocalDateTime{2026, 6, 20, 10, 30, 0, 0}};
  TRecordingSleep sleeper_;
  platform::TimeZoneInformation zone_;  // Invalid unless a test sets it
  std::unique_ptr<TMainCore> core_;

 private:
  pellmark::test::ScopedEnv env_;
};

}  // namespace pellmark::batch::test
