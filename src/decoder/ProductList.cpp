#include "decoder/ProductList.hpp"

namespace pellmark::decoder {

std::string KnownProductWords() {
  std::string words;
  for (const TProductName& p : kProductNames) words += std::string(p.Name) + ", ";
  return words + std::string(kProductChannels) + ", " + std::string(kProductAll) + ", " +
         std::string(kProductNone);
}

uint32_t ParseProductList(std::string_view list, std::vector<std::string>& unknown) {
  uint32_t products = 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view name = list.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (name == kProductAll) {
      products |= kAllProducts;
    } else if (name == kProductNone) {
      products = 0;
    } else if (name == kProductChannels) {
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
