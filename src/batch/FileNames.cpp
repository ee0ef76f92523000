#include "batch/FileNames.hpp"

namespace pellmark::batch {

std::string_view ExtractFilePath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view ExtractFileName(std::string_view path) { return path.substr(ExtractFilePath(path).size()); }

std::string_view ExtractFileExt(std::string_view path) {
  const std::string_view name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view BaseName(std::string_view path) {
  const std::string_view name = ExtractFileName(path);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

}  // namespace pellmark::batch
