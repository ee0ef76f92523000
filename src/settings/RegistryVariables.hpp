#pragma once
// Settings that live as long as their owner: each object reads its value from the store when
// it is constructed and writes it back, whether or not it changed, when it is destroyed. The
// program's own key is "\Software\Quenmoor\" + the program name (normally the executable's base
// name, platform::ExeBaseName()), so a copy of the executable under another name keeps its
// own settings. A value that is missing or of the wrong type reads as the default and is
// overwritten with the right type at close.
//
// An owner that must know whether its settings reached the store calls Write() before it lets
// them go and decides what a failure means; destruction then writes nothing more. A variable
// destroyed without a Write() since its last change writes itself, and nobody hears how that went.
// An owner of several writes them with WriteTogether: one replacement of the store for all.
#include <span>
#include <string>
#include <string_view>

#include "settings/RegistryStore.hpp"

namespace pellmark::settings {

inline constexpr std::string_view kMakerKey = "\\Software\\Quenmoor\\";
inline constexpr std::string_view kAppPathsKey = "\\Software\\Quenmoor\\App Paths";

// "\Software\Quenmoor\" + program_name.
std::string ProgramSettingsKey(std::string_view program_name);

// The controller's settings under its program key, as the window keeps them and the archive
// reads them.
inline constexpr std::string_view kUseLocalTimeName = "UseLocalTime";
inline constexpr std::string_view kGenerateOverlayName = "GenerateOverlay";
inline constexpr std::string_view kRenameOverlayName = "RenameOverlay";
inline constexpr std::string_view kProcessBitmapsName = "ProcessBitmaps";
inline constexpr std::string_view kSourcePathName = "SourcePath";
inline constexpr std::string_view kDestPathName = "DestPath";
inline constexpr std::string_view kParamListName = "ParamList";

// The names the companion programs register under kAppPathsKey.
inline constexpr std::string_view kDunmerrowAppName = "Dunmerrow";
inline constexpr std::string_view kOrbelinAppName = "Orbelin";

class TRegistryVariable {
 public:
  TRegistryVariable(RegistryStore& store, std::string_view program_name, std::string value_name);
  virtual ~TRegistryVariable();
  TRegistryVariable(const TRegistryVariable&) = delete;
  TRegistryVariable& operator=(const TRegistryVariable&) = delete;

  const std::string& SettingsKey() const { return settings_key_; }
  const std::string& ValueName() const { return value_name_; }

  // Stores the value now.
  WriteResult Write();
  // Stores the values of all the variables (null ones are passed over), which must share one
  // store, in one write of it: all of them reach the store or, on a failure, none. Each counts
  // as written either way, as after Write().
  static WriteResult WriteTogether(std::span<TRegistryVariable* const> variables);
  // Leaves the stored value as it is: destruction writes nothing (until the next change).
  void Discard() { written_ = true; }

 protected:
  // Sets the value in a document of the store, for the write that takes it there.
  virtual void SetIn(RegistryDocument& document) const = 0;
  // For the destructors of the kinds below, while the object is still of their kind.
  void WriteUnlessWritten();
  void Changed() { written_ = false; }

  RegistryStore& store_;

 private:
  std::string settings_key_;
  std::string value_name_;
  bool written_ = false;
};

// Stored as REG_DWORD 1 or 0; any non-zero integer reads as true.
class TRegistryBoolean : public TRegistryVariable {
 public:
  TRegistryBoolean(RegistryStore& store, std::string_view program_name, std::string value_name,
                   bool default_value);
  ~TRegistryBoolean() override;

  bool Value() const { return value_; }
  void SetValue(bool value) {
    value_ = value;
    Changed();
  }

 private:
  void SetIn(RegistryDocument& document) const override;

  bool value_;
};

// Stored as REG_SZ; a string or expandable-string value reads unchanged. An existing empty
// string is a value like any other, not the default.
class TRegistryString : public TRegistryVariable {
 public:
  TRegistryString(RegistryStore& store, std::string_view program_name, std::string value_name,
                  std::string default_value);
  ~TRegistryString() override;

  const std::string& Value() const { return value_; }
  void SetValue(std::string value) {
    value_ = std::move(value);
    Changed();
  }

 private:
  void SetIn(RegistryDocument& document) const override;

  std::string value_;
};

// The executable path a companion program ("Orbelin", "Dunmerrow") registered under the App
// Paths key, or "" when it has none. The path is not checked on disk.
std::string GetAppPath(const RegistryStore& store, std::string_view name);

}  // namespace pellmark::settings
