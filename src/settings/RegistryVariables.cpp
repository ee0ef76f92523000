#include "settings/RegistryVariables.hpp"

namespace pellmark::settings {

std::string ProgramSettingsKey(std::string_view programName) {
  return std::string(kMakerKey) + std::string(programName);
}

TRegistryVariable::TRegistryVariable(RegistryStore& store, std::string_view programName,
                                     std::string valueName)
    : store_(store), settingsKey_(ProgramSettingsKey(programName)), valueName_(std::move(valueName)) {}

TRegistryVariable::~TRegistryVariable() = default;

WriteResult TRegistryVariable::Write() {
  written_ = true;
  return WriteValue();
}

void TRegistryVariable::WriteUnlessWritten() {
  if (!written_) WriteValue();
}

TRegistryBoolean::TRegistryBoolean(RegistryStore& store, std::string_view programName, std::string valueName,
                                   bool defaultValue)
    : TRegistryVariable(store, programName, std::move(valueName)), value_(defaultValue) {
  const RegistryDocument doc = store_.Read();
  if (!doc.KeyExists(SettingsKey())) return;
  if (auto stored = doc.Find(SettingsKey(), ValueName()); stored && stored->type == RegistryType::Dword) {
    value_ = stored->number != 0;
  }
}

TRegistryBoolean::~TRegistryBoolean() { WriteUnlessWritten(); }

WriteResult TRegistryBoolean::WriteValue() {
  return store_.WriteDword(SettingsKey(), ValueName(), value_ ? 1 : 0);
}

TRegistryString::TRegistryString(RegistryStore& store, std::string_view programName, std::string valueName,
                                 std::string defaultValue)
    : TRegistryVariable(store, programName, std::move(valueName)), value_(std::move(defaultValue)) {
  const RegistryDocument doc = store_.Read();
  if (!doc.KeyExists(SettingsKey())) return;
  if (auto stored = doc.Find(SettingsKey(), ValueName()); stored && stored->IsString()) {
    value_ = std::move(stored->text);
  }
}

TRegistryString::~TRegistryString() { WriteUnlessWritten(); }

WriteResult TRegistryString::WriteValue() { return store_.WriteString(SettingsKey(), ValueName(), value_); }

std::string GetAppPath(const RegistryStore& store, std::string_view name) {
  const RegistryDocument doc = store.Read();
  if (!doc.KeyExists(kAppPathsKey)) return {};
  auto stored = doc.Find(kAppPathsKey, name);
  if (!stored || !stored->IsString()) return {};
  return stored->text;
}

}  // namespace pellmark::settings
