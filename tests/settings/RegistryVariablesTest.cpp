#include <gtest/gtest.h>

#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/TempDir.hpp"

namespace pellmark::settings {
namespace {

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
