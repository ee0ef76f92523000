#include "settings/RegistryVariables.hpp"

#include <stdexcept>

namespace pellmark::settings {

std::string ProgramSettingsKey(std::string_view program_name) {
  return std::string(kMakerKey) + std::string(program_name);
}

TRegistryVariable::TRegistryVariable(RegistryStore& store, std::string_view program_name,
                                     std::string value_name)
    : store_(store), settings_key_(ProgramSettingsKey(program_name)), value_name_(std::move(value_name)) {}

TRegistryVariable::~TRegistryVariable() = default;

WriteResult TRegistryVariable::Write() {
  TRegistryVariable* const self = this;
  return WriteTogether(std::span(&self, 1));
}

WriteResult TRegistryVariable::WriteTogether(std::span<TRegistryVariable* const> variables) {
  RegistryStore* store = nullptr;
  for (TRegistryVariable* variable : variables) {
    if (variable == nullptr) continue;
    if (store != nullptr && &variable->store_ != store)
      throw std::logic_error("settings written together must share one store");
    store = &variable->store_;
  }
  if (store == nullptr) return {};
  for (TRegistryVariable* variable : variables) {
    if (variable != nullptr) variable->written_ = true;
  }
  return store->Update([&](RegistryDocument& document) {
    for (const TRegistryVariable* variable : variables) {
      if (variable != nullptr) variable->SetIn(document);
    }
  });
}

void TRegistryVariable::WriteUnlessWritten() {
  if (!written_) Write();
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

void TRegistryBoolean::SetIn(RegistryDocument& document) const {
  document.SetDword(SettingsKey(), ValueName(), value_ ? 1 : 0);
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

void TRegistryString::SetIn(RegistryDocument& document) const {
  document.SetString(SettingsKey(), ValueName(), value_);
}

std::string GetAppPath(const RegistryStore& store, std::string_view name) {
  const RegistryDocument doc = store.Read();
  if (!doc.KeyExists(kAppPathsKey)) return {};
  auto stored = doc.Find(kAppPathsKey, name);
  if (!stored || !stored->IsString()) return {};
  return stored->text;
}

}  // namespace pellmark::settings
