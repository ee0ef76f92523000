#include "app/ProductsOption.hpp"

#include <vector>

#include "core/Errors.hpp"
#include "decoder/ProductList.hpp"

namespace pellmark::app {

std::string ProductsOptionValue(std::string_view list) {
  std::vector<std::string> unknown;
  decoder::ParseProductList(list, unknown);
  if (!unknown.empty()) {
    throw core::TUsageError("--products: '" + unknown.front() + "' is not a product; the known ones are " +
                            decoder::KnownProductWords());
  }
  std::string names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) names += (names.empty() ? "" : ",") + std::string(list.substr(start, end - start));
    start = end + 1;
  }
  if (names.empty()) {
    throw core::TUsageError("--products wants a list of products, e.g. thermal,colour; the known ones are " +
                            decoder::KnownProductWords());
  }
  return names;
}

}  // namespace pellmark::app
