#include "settings/RegistryVariables.hpp"

namespace pellmark::settings {

std::string ProgramSettingsKey(std::string_view program_name) {
  return std::string(kMakerKey) + std::string(program_name);
}

TRegistryVariable::TRegistryVariable(RegistryStore& store, std::string_view program_name,
                                     std::string value_name)
    : store_(store), settings_key_(ProgramSettingsKey(program_name)), value_name_(std::move(value_name)) {}

TRegistryVariable::~TRegistryVariable() = default;

WriteResult TRegistryVariable::Write() {
  written_ = true;
  return WriteValue();
}

void TRegistryVariable::WriteUnlessWritten() {
  if (!written_) WriteValue();
}

TRegistryBoolean::TRegistryBoolean(RegistryStore& store, std::string_view program_name,
                                   std::string value_name, bool default_value)
    : TRegistryVariable(store, program_name, std::move(value_name)), value_(default_value) {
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

TRegistryString::TRegistryString(RegistryStore& store, std::string_view program_name, std::string value_name,
                                 std::string default_value)
    : TRegistryVariable(store, program_name, std::move(value_name)), value_(std::move(default_value)) {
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
