#pragma once
// Settings that live as long as their owner: each object reads its value from the store when
// it is constructed and writes it back, whether or not it changed, when it is destroyed. The
// program's own key is "\Software\Quenmoor\" + the program name (normally the executable's base
// name, platform::ExeBaseName()), so a copy of the executable under another name keeps its
// own settings. A value that is missing or of the wrong type reads as the default and is
// overwritten with the right type at close; a failed write is silent.
#include <string>
#include <string_view>

#include "settings/RegistryStore.hpp"

namespace pellmark::settings {

inline constexpr std::string_view kMakerKey = "\\Software\\Quenmoor\\";
inline constexpr std::string_view kAppPathsKey = "\\Software\\Quenmoor\\App Paths";

// "\Software\Quenmoor\" + programName.
std::string ProgramSettingsKey(std::string_view programName);

class TRegistryVariable {
 public:
  TRegistryVariable(RegistryStore& store, std::string_view programName, std::string valueName);
  virtual ~TRegistryVariable();
  TRegistryVariable(const TRegistryVariable&) = delete;
  TRegistryVariable& operator=(const TRegistryVariable&) = delete;

  const std::string& SettingsKey() const { return settingsKey_; }
  const std::string& ValueName() const { return valueName_; }

 protected:
  RegistryStore& store_;

 private:
  std::string settingsKey_;
  std::string valueName_;
};

// Stored as REG_DWORD 1 or 0; any non-zero integer reads as true.
class TRegistryBoolean : public TRegistryVariable {
 public:
  TRegistryBoolean(RegistryStore& store, std::string_view programName, std::string valueName,
                   bool defaultValue);
  ~TRegistryBoolean() override;

  bool Value() const { return value_; }
  void SetValue(bool value) { value_ = value; }

 private:
  bool value_;
};

// Stored as REG_SZ; a string or expandable-string value reads unchanged. An existing empty
// string is a value like any other, not the default.
class TRegistryString : public TRegistryVariable {
 public:
  TRegistryString(RegistryStore& store, std::string_view programName, std::string valueName,
                  std::string defaultValue);
  ~TRegistryString() override;

  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }

 private:
  std::string value_;
};

// The executable path a companion program ("Orbelin", "Dunmerrow") registered under the App
// Paths key, or "" when it has none. The path is not checked on disk.
std::string GetAppPath(const RegistryStore& store, std::string_view name);

}  // namespace pellmark::settings
