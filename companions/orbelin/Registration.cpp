#include "orbelin/Registration.hpp"

#include <stdexcept>
#include <system_error>

#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryVariables.hpp"

namespace pellmark::orbelin {

std::string ResultsPathText(const std::filesystem::path& results) {
  std::string text = std::filesystem::absolute(results).lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string RegisterTracker(settings::RegistryStore& store, const std::filesystem::path& exe,
                            const std::filesystem::path& results) {
  if (exe.empty()) throw std::runtime_error("cannot tell this program's own path");
  const std::string folder = ResultsPathText(results);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder))
    throw std::runtime_error("cannot make the results folder " + folder +
                             (error ? ": " + error.message() : std::string()));
  const settings::WriteResult written = store.Update([&](settings::RegistryDocument& document) {
    document.SetString(settings::kAppPathsKey, settings::kOrbelinAppName, exe.string());
    document.SetString(settings::kOrbelinKey, settings::kResultsPathName, folder);
  });
  if (!written)
    throw std::runtime_error("cannot write the settings store " + store.Path().string() + ": " +
                             written.Reason());
  return folder;
}

}  // namespace pellmark::orbelin
