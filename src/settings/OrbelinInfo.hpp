#pragma once
// What the tracker Orbelin leaves in the settings store for us.
#include <string>
#include <string_view>

#include "settings/RegistryStore.hpp"

namespace pellmark::settings {

inline constexpr std::string_view kOrbelinKey = "\\Software\\Quenmoor\\Orbelin";

// Orbelin's "ResultsPath" string (its results folder, normally ending in a separator), or ""
// when the key, the value or a string of that name is missing. Not checked on disk.
std::string GetTrackerResultsPath(const RegistryStore& store);

}  // namespace pellmark::settings
