#pragma once
// What the tracker leaves in the settings store for Pellmark: its own path as "Orbelin" under
// the App Paths key and its results folder as "ResultsPath" under its own key.
#include <filesystem>
#include <string>

#include "settings/RegistryStore.hpp"

namespace pellmark::orbelin {

// The results folder as it is stored: absolute (a relative one is taken from the current
// folder), without "." or ".." steps, ending in "/".
std::string ResultsPathText(const std::filesystem::path& results);

// Creates the results folder if needed and writes both values in one change of the store.
// Returns the results path written; throws std::runtime_error when the folder cannot be made
// or the store cannot be written.
std::string RegisterTracker(settings::RegistryStore& store, const std::filesystem::path& exe,
                            const std::filesystem::path& results);

}  // namespace pellmark::orbelin
