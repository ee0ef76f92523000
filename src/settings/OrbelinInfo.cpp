#include "settings/OrbelinInfo.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "settings/RegistryVariables.hpp"

namespace pellmark::settings {

namespace {

std::optional<double> ReadNumber(const RegistryDocument& document, std::string_view name) {
  const std::optional<RegistryValue> value = document.Find(kOrbelinKey, name);
  if (!value || !value->IsString()) return std::nullopt;
  const std::string& text = value->text;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::string NumberText(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace

std::string GetTrackerResultsPath(const RegistryStore& store) {
  const RegistryDocument doc = store.Read();
  if (!doc.KeyExists(kOrbelinKey)) return {};
  auto stored = doc.Find(kOrbelinKey, kResultsPathName);
  if (!stored || !stored->IsString()) return {};
  return stored->text;
}

std::string TrackerPassListPath(const RegistryStore& store) {
  std::string path = GetTrackerResultsPath(store);
  if (path.empty()) path = GetAppPath(store, kOrbelinAppName);
  if (path.empty()) return {};
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
         std::string(kPassListFileName);
}

std::optional<TTrackerStation> GetTrackerStation(const RegistryDocument& document) {
  const std::optional<double> latitude = ReadNumber(document, "StationLatitude");
  const std::optional<double> longitude = ReadNumber(document, "StationLongitude");
  if (!latitude || !longitude) return std::nullopt;
  return TTrackerStation{*latitude, *longitude, ReadNumber(document, "StationHeight").value_or(0),
                         ReadNumber(document, "MinElevation").value_or(0)};
}

void SetTrackerStation(RegistryDocument& document, const TTrackerStation& station) {
  document.SetString(kOrbelinKey, "StationLatitude", NumberText(station.LatitudeDeg));
  document.SetString(kOrbelinKey, "StationLongitude", NumberText(station.LongitudeDeg));
  document.SetString(kOrbelinKey, "StationHeight", NumberText(station.HeightM));
  document.SetString(kOrbelinKey, "MinElevation", NumberText(station.MinElevationDeg));
}

std::vector<std::string> GetTrackerElementFiles(const RegistryDocument& document) {
  std::vector<std::string> files;
  const std::optional<RegistryValue> count = document.Find(kOrbelinKey, "ElementFileCount");
  if (!count || count->type != RegistryType::Dword) return files;
  for (std::uint32_t i = 1; i <= count->number && i <= 1000; ++i) {
    const std::optional<RegistryValue> file = document.Find(kOrbelinKey, "ElementFile" + std::to_string(i));
    if (file && file->IsString() && !file->text.empty()) files.push_back(file->text);
  }
  return files;
}

void SetTrackerElementFiles(RegistryDocument& document, const std::vector<std::string>& files) {
  document.SetDword(kOrbelinKey, "ElementFileCount", static_cast<std::uint32_t>(files.size()));
  for (size_t i = 0; i < files.size(); ++i)
    document.SetString(kOrbelinKey, "ElementFile" + std::to_string(i + 1), files[i]);
}

std::vector<std::string> ResolveTrackerElementFiles(const std::vector<std::string>& files,
                                                    const std::string& results_path) {
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    const std::filesystem::path path(file);
    paths.push_back(path.is_absolute() || results_path.empty()
                        ? file
                        : (std::filesystem::path(results_path) / path).string());
  }
  return paths;
}

}  // namespace pellmark::settings
