#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/Replacements.hpp"
#include "support/TempDir.hpp"
#include "support/WaitUntil.hpp"

namespace pellmark::settings {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

constexpr std::string_view kKey = "\\Software\\Quenmoor\\pellmark";

class RegistryVariablesTest : public ::testing::Test {
 protected:
  RegistryStore Store(std::string_view text) {
    WriteFile(dir_ / "registry.reg", std::string(text));
    return RegistryStore(dir_ / "registry.reg");
  }
  RegistryStore EmptyStore() { return RegistryStore(dir_ / "registry.reg"); }

  TempDir dir_;
};

TEST_F(RegistryVariablesTest, FirstStartReadsDefaultsAndCloseWritesEveryValue) {
  RegistryStore store = EmptyStore();
  {
    TRegistryBoolean off(store, "pellmark", "UseLocalTime", false);
    TRegistryBoolean on(store, "pellmark", "GenerateOverlay", true);
    TRegistryString path(store, "pellmark", "SourcePath", "/default");
    EXPECT_EQ(off.SettingsKey(), "\\Software\\Quenmoor\\pellmark");
    EXPECT_EQ(path.ValueName(), "SourcePath");
    EXPECT_FALSE(off.Value());
    EXPECT_TRUE(on.Value());
    EXPECT_EQ(path.Value(), "/default");
    EXPECT_FALSE(store.KeyExists(kKey));  // nothing is written before close
    path.SetValue("/chosen");
  }
  EXPECT_EQ(store.ReadDword(kKey, "UseLocalTime"), 0u);
  EXPECT_EQ(store.ReadDword(kKey, "GenerateOverlay"), 1u);
  EXPECT_EQ(store.ReadString(kKey, "SourcePath"), "/chosen");
}

TEST_F(RegistryVariablesTest, StoredValuesAreReadAndWrittenBackEvenWhenUnchanged) {
  RegistryStore store = Store(
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\PELLMARK]\n\"uselocaltime\"=dword:00000007\n"
      "\"RenameOverlay\"=dword:00000000\n\"Word\"=hex(4):01,00,00,00\n\"SourcePath\"=\"\"\n"
      "\"DestPath\"=hex(2):24,48,4f,4d,45,00\n");
  {
    TRegistryBoolean seven(store, "pellmark", "UseLocalTime", false);
    TRegistryBoolean zero(store, "pellmark", "RenameOverlay", true);
    TRegistryBoolean word(store, "pellmark", "Word", false);
    TRegistryString empty(store, "pellmark", "SourcePath", "/default");
    TRegistryString expand(store, "pellmark", "DestPath", "/default");
    EXPECT_TRUE(seven.Value());  // any non-zero integer is true
    EXPECT_FALSE(zero.Value());
    EXPECT_TRUE(word.Value());
    EXPECT_EQ(empty.Value(), "");        // an empty string is a value, not the default
    EXPECT_EQ(expand.Value(), "$HOME");  // accepted unchanged, never expanded
    // Another program changes a value meanwhile: ours, written at close, wins.
    ASSERT_TRUE(store.WriteString(kKey, "SourcePath", "/theirs"));
  }
  EXPECT_EQ(store.ReadDword(kKey, "UseLocalTime"), 1u);
  EXPECT_EQ(store.ReadString(kKey, "SourcePath"), "");
  EXPECT_EQ(store.ReadString(kKey, "DestPath"), "$HOME");
  // Only the spelling of the key as first written exists; no second section appears.
  EXPECT_EQ(store.Read().Serialize().find("\\pellmark]"), std::string::npos);
}

TEST_F(RegistryVariablesTest, WrongTypeReadsDefaultAndIsOverwrittenWithTheRightType) {
  RegistryStore store = Store(
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"UseLocalTime\"=\"1\"\n"
      "\"ProcessBitmaps\"=hex:01\n\"SourcePath\"=dword:00000001\n\"DestPath\"=hex(7):61,00,00\n");
  {
    TRegistryBoolean asString(store, "pellmark", "UseLocalTime", false);
    TRegistryBoolean asBinary(store, "pellmark", "ProcessBitmaps", true);
    TRegistryString asNumber(store, "pellmark", "SourcePath", "/default");
    TRegistryString asMulti(store, "pellmark", "DestPath", "");
    EXPECT_FALSE(asString.Value());
    EXPECT_TRUE(asBinary.Value());
    EXPECT_EQ(asNumber.Value(), "/default");
    EXPECT_EQ(asMulti.Value(), "");
  }
  EXPECT_EQ(store.ReadValue(kKey, "UseLocalTime"), RegistryValue::Dword(0));
  EXPECT_EQ(store.ReadValue(kKey, "ProcessBitmaps"), RegistryValue::Dword(1));
  EXPECT_EQ(store.ReadValue(kKey, "SourcePath"), RegistryValue::String("/default"));
  EXPECT_EQ(store.ReadValue(kKey, "DestPath"), RegistryValue::String(""));
}

TEST_F(RegistryVariablesTest, EachProgramNameHasItsOwnKey) {
  RegistryStore store =
      Store("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"SourcePath\"=\"/main\"\n");
  {
    TRegistryString copy(store, "pellmark-test", "SourcePath", "/default");
    EXPECT_EQ(copy.SettingsKey(), "\\Software\\Quenmoor\\pellmark-test");
    EXPECT_EQ(copy.Value(), "/default");
    copy.SetValue("/copy");
  }
  EXPECT_EQ(store.ReadString(kKey, "SourcePath"), "/main");
  EXPECT_EQ(store.ReadString("\\Software\\Quenmoor\\pellmark-test", "SourcePath"), "/copy");
}

TEST_F(RegistryVariablesTest, FailedWriteAtCloseIsSilent) {
  const auto file = WriteFile(dir_ / "notafolder", "x");
  RegistryStore store(file / "registry.reg");
  EXPECT_NO_THROW({
    TRegistryBoolean flag(store, "pellmark", "UseLocalTime", true);
    TRegistryString path(store, "pellmark", "SourcePath", "/x");
  });
}

TEST_F(RegistryVariablesTest, WriteReportsTheOutcomeAndDestructionDoesNotWriteAgain) {
  const auto file = WriteFile(dir_ / "notafolder", "x");
  RegistryStore refusing(file / "registry.reg");
  TRegistryString lost(refusing, "pellmark", "SourcePath", "/x");
  const WriteResult refused = lost.Write();
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Reason(), "Not a directory");

  RegistryStore store = EmptyStore();
  RegistryStore other = EmptyStore();
  {
    TRegistryBoolean flag(store, "pellmark", "UseLocalTime", false);
    TRegistryString path(store, "pellmark", "SourcePath", "/ours");
    flag.SetValue(true);
    EXPECT_TRUE(flag.Write());
    EXPECT_TRUE(path.Write());
    // Another program writes after ours: a second write at destruction would undo it.
    ASSERT_TRUE(other.WriteDword(kKey, "UseLocalTime", 7));
    ASSERT_TRUE(other.WriteString(kKey, "SourcePath", "/theirs"));
    path.SetValue("/changed after the write");  // a change after Write() is written at the end
  }
  EXPECT_EQ(store.ReadDword(kKey, "UseLocalTime"), 7u);
  EXPECT_EQ(store.ReadString(kKey, "SourcePath"), "/changed after the write");
}

TEST_F(RegistryVariablesTest, SettingsWrittenTogetherReplaceTheStoreOnceAllOrNone) {
  RegistryStore store = Store(std::string("REGEDIT4\n"));
  test::TReplacementCount replacements(store.Path());
  const fs::path lock = store.Path().string() + ".lock";
  {
    TRegistryBoolean flag(store, "pellmark", "UseLocalTime", true);
    TRegistryString source(store, "pellmark", "SourcePath", "/source");
    TRegistryString dest(store, "pellmark", "DestPath", "/dest");
    TRegistryVariable* const all[] = {&flag, nullptr, &source, &dest};

    fs::create_directory(lock);  // every write of the store now fails
    const WriteResult refused = TRegistryVariable::WriteTogether(all);
    EXPECT_EQ(refused.Reason(), "Is a directory");
    EXPECT_EQ(replacements.Count(), 0);
    fs::remove(lock);

    source.SetValue("/chosen");
    EXPECT_TRUE(TRegistryVariable::WriteTogether(all));
    EXPECT_EQ(replacements.Count(), 1);
    EXPECT_EQ(store.ReadString(kKey, "SourcePath"), "/chosen");
    EXPECT_EQ(store.ReadString(kKey, "DestPath"), "/dest");
    EXPECT_EQ(store.ReadDword(kKey, "UseLocalTime"), 1u);

    ASSERT_TRUE(store.WriteString(kKey, "DestPath", "/theirs"));
    replacements.Reset();
    RegistryStore elsewhere(dir_ / "other.reg");
    TRegistryString stray(elsewhere, "pellmark", "SourcePath", "/x");
    TRegistryVariable* const mixed[] = {&source, &stray};
    EXPECT_THROW(TRegistryVariable::WriteTogether(mixed), std::logic_error);
    stray.Discard();
  }
  // Written together counts as written: destruction does not undo the other program's value.
  EXPECT_EQ(replacements.Count(), 0);
  EXPECT_EQ(store.ReadString(kKey, "DestPath"), "/theirs");
}

// A writer killed at any moment of its writes leaves the values it writes together all old or
// all new, never some of each.
TEST_F(RegistryVariablesTest, AKillAtAnyMomentLeavesSettingsWrittenTogetherAllOldOrAllNew) {
  RegistryStore store = EmptyStore();
  constexpr int kValues = 7;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    test::TReplacementCount replacements(store.Path());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore own(store.Path());
      std::vector<std::unique_ptr<TRegistryString>> values;
      for (int i = 0; i < kValues; ++i)
        values.push_back(std::make_unique<TRegistryString>(own, "pellmark", "v" + std::to_string(i), ""));
      std::vector<TRegistryVariable*> all;
      for (const auto& value : values) all.push_back(value.get());
      for (int generation = 1;; ++generation) {
        for (const auto& value : values) value->SetValue(std::to_string(round * 1000000 + generation));
        TRegistryVariable::WriteTogether(all);
      }
    }
    // Killed after a different number of finished writes each round, wherever it then is.
    const int writes = 1 + round % 5;
    const bool wrote =
        test::WaitUntil([&] { return replacements.Count() >= writes; }, std::chrono::seconds(60));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(wrote);
    const RegistryDocument doc = store.Read();
    const auto text = [&](int i) {
      const std::optional<RegistryValue> value = doc.Find(kKey, "v" + std::to_string(i));
      return value ? value->text : std::string("(missing)");
    };
    ASSERT_NE(text(0), "(missing)");
    EXPECT_GE(std::stol(text(0)), round * 1000000L + writes);  // this round's, written at least that often
    for (int i = 1; i < kValues; ++i) EXPECT_EQ(text(i), text(0)) << "v" << i;
  }
}

TEST_F(RegistryVariablesTest, CompanionLookups) {
  struct Case {
    const char* what;
    const char* store;
    const char* orbelin;
    const char* dunmerrow;
    const char* results;
  };
  const Case cases[] = {
      {"nothing registered", "REGEDIT4\n", "", "", ""},
      {"both registered, names in another case",
       "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\App Paths]\n\"orbelin\"=\"/opt/o/orbelin\"\n"
       "\"DUNMERROW\"=\"/opt/d/dunmerrow\"\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n"
       "\"ResultsPath\"=\"/var/orbelin/results/\"\n",
       "/opt/o/orbelin", "/opt/d/dunmerrow", "/var/orbelin/results/"},
      {"key without the value, results as a number",
       "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\App Paths]\n\"Other\"=\"/x\"\n"
       "\"Dunmerrow\"=dword:00000001\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n"
       "\"ResultsPath\"=dword:00000000\n",
       "", "", ""},
      {"value under the wrong key",
       "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Quenmoor]\n\"Orbelin\"=\"/x\"\n\"ResultsPath\"=\"/y\"\n", "",
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegistryStore store = Store(c.store);
    EXPECT_EQ(GetAppPath(store, "Orbelin"), c.orbelin);
    EXPECT_EQ(GetAppPath(store, "Dunmerrow"), c.dunmerrow);
    EXPECT_EQ(GetTrackerResultsPath(store), c.results);
  }
  EXPECT_EQ(GetAppPath(RegistryStore(dir_ / "missing.reg"), "Orbelin"), "");
}

}  // namespace
}  // namespace pellmark::settings
