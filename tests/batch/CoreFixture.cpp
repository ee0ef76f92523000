/*
 * Puts a core on settings and folders private to one test and takes it through its life. The
 * helpers fill the store and the results folder, and Start then creates a core over them. What
 * FormCreate should find therefore has to be written before Start.
 */
#include "CoreFixture.hpp"

#include <cstdlib>

#include "settings/RegistryVariables.hpp"

namespace pellmark::batch::test {

CoreTest::CoreTest() {
  store_path_ = dir_ / "config/registry.reg";
  env_.Set("QUENMOOR_REGISTRY", store_path_.c_str());
  env_.Set("QUENMOOR_RUNTIME_DIR", (dir_.Path() / "runtime").c_str());
  // Comes after the env_ lines, so that the default path resolves inside dir_.
  store_ = std::make_unique<settings::RegistryStore>(settings::RegistryStore::DefaultPath());
}

// Without this reset env_ would go first, being declared after core_.
CoreTest::~CoreTest() { core_.reset(); }

void CoreTest::RegisterOrbelin(std::optional<std::string> results_path) {
  store_->WriteString(settings::kAppPathsKey, "Orbelin", (dir_ / "orbelin/bin/orbelin").string());
  if (results_path) store_->WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", *results_path);
}

void CoreTest::RegisterDunmerrow() {
  store_->WriteString(settings::kAppPathsKey, "Dunmerrow", (dir_ / "dunmerrow/dunmerrow").string());
}

void CoreTest::WritePassList(const std::string& text, const std::string& name) {
  pellmark::test::WriteFile(std::filesystem::path(Results()) / name, text);
}

TMainCore& CoreTest::Start() {
  // FormDestroy of the old core runs before the new one reads the store.
  Close();
  core_ = std::make_unique<TMainCore>(
      view_,
      TMainCoreServices{*store_, clock_, sleeper_, [this] { return zone_; }, kProgramName, "1.3.0.44"});
  core_->FormCreate();
  return *core_;
}

void CoreTest::Close() {
  if (!core_) return;
  core_->FormDestroy();
  core_.reset();
}

}  // namespace pellmark::batch::test
