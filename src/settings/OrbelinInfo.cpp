#include "settings/OrbelinInfo.hpp"

namespace pellmark::settings {

std::string GetTrackerResultsPath(const RegistryStore& store) {
  const RegistryDocument doc = store.Read();
  if (!doc.KeyExists(kOrbelinKey)) return {};
  auto stored = doc.Find(kOrbelinKey, "ResultsPath");
  if (!stored || !stored->IsString()) return {};
  return stored->text;
}

}  // namespace pellmark::settings
