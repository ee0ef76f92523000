#include "settings/RegistryVariables.hpp"

namespace pellmark::settings {

std::string ProgramSettingsKey(std::string_view programName) {
  return std::string(kMakerKey) + std::string(programName);
}

TRegistryVariable::TRegistryVariable(RegistryStore& store, std::string_view programName,
                                     std::string valueName)
    : store_(store), settingsKey_(ProgramSettingsKey(programName)), valueName_(std::move(valueName)) {}

TRegistryVariable::~TRegistryVariable() = default;

TRegistryBoolean::TRegistryBoolean(RegistryStore& store, std::string_view programName, std::string valueName,
                                   bool defaultValue)
    : TRegistryVariable(store, programName, std::move(valueName)), value_(defaultValue) {
  const RegistryDocument doc = store_.Read();
  if (!doc.KeyExists(SettingsKey())) return;
  if (auto stored = doc.Find(SettingsKey(), ValueName()); stored && stored->type == RegistryType::Dword) {
    value_ = stored->number != 0;
  }
}

TRegistryBoolean::~TRegistryBoolean() {
  try {
    store_.WriteDword(SettingsKey(), ValueName(), value_ ? 1 : 0);
  } catch (...) {
    // A setting that cannot be stored is lost silently; closing goes on.
  }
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

TRegistryString::~TRegistryString() {
  try {
    store_.WriteString(SettingsKey(), ValueName(), value_);
  } catch (...) {
    // As for the Boolean: a failed write is not reported.
  }
}

std::string GetAppPath(const RegistryStore& store, std::string_view name) {
  const RegistryDocument doc = store.Read();
  if (!doc.KeyExists(kAppPathsKey)) return {};
  auto stored = doc.Find(kAppPathsKey, name);
  if (!stored || !stored->IsString()) return {};
  return stored->text;
}

}  // namespace pellmark::settings
