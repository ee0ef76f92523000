// --products LIST of the commands that decode, and its way into a stored entry's parameters.
// The input is "ENTRY\nLIST": ENTRY a decoder parameter string as the store holds it, LIST the
// option's text. A list the option takes must reach the decoder whole: the run's parameters
// then ask for exactly the products the list names, with no warning, and keep every other
// token of the entry; a list it refuses is refused with a usage error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProductsOption.hpp"
#include "batch/DecoderJob.hpp"
#include "core/Errors.hpp"
#include "decoder/ParameterString.hpp"
#include "decoder/ProductList.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> TokensBut(const std::vector<std::string>& tokens) {
  std::vector<std::string> kept;
  for (const std::string& token : tokens) {
    if (token.rfind("P:", 0) != 0) kept.push_back(token);
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view entry =
      newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
  const std::string_view list = newline == std::string_view::npos ? input : input.substr(newline + 1);
  std::string value;
  try {
    value = app::ProductsOptionValue(list);
  } catch (const core::TUsageError&) {
    return 0;
  }
  std::vector<std::string> unknown;
  const uint32_t asked = decoder::ParseProductList(list, unknown);
  Check(unknown.empty());
  const std::string run = batch::RunParameterString(entry, batch::TRunRequest{value, false});
  if (entry.empty()) {
    Check(run.empty());
    return 0;
  }
  const std::vector<std::string> tokens = decoder::SplitTokens(run);
  std::vector<std::string> warnings;
  const decoder::TDecodeSettings settings = decoder::ParseParameters(tokens, warnings);
  Check(settings.Products == asked);
  for (const std::string& warning : warnings) Check(warning.rfind("ignoring the product ", 0) != 0);
  Check(TokensBut(tokens) == TokensBut(decoder::SplitTokens(entry)));
  return 0;
}
