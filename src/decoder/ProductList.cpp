#include "decoder/ProductList.hpp"

namespace pellmark::decoder {

uint32_t ParseProductList(std::string_view list, std::vector<std::string>& unknown) {
  uint32_t products = 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view name = list.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (name == "all") {
      products |= kAllProducts;
    } else if (name == "none") {
      products = 0;
    } else if (name == "channels") {
      products |= kProductChannelA | kProductChannelB;
    } else if (name == "color") {
      products |= kProductColour;
    } else {
      bool found = false;
      for (const TProductName& p : kProductNames) {
        if (p.Name == name) products |= p.Product, found = true;
      }
      if (!found) unknown.emplace_back(name);
    }
  }
  return products;
}

}  // namespace pellmark::decoder
