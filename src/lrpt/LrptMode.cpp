#include "lrpt/LrptMode.hpp"

#include <array>
#include <utility>

namespace pellmark::lrpt {
namespace {

constexpr std::array<std::pair<TLrptMode, const char*>, 3> kNames = {{
    {TLrptMode::lmQpsk72, "qpsk72"},
    {TLrptMode::lmOqpsk72, "oqpsk72"},
    {TLrptMode::lmOqpsk80, "oqpsk80"},
}};

}  // namespace

const char* LrptModeName(TLrptMode mode) {
  for (const auto& [m, name] : kNames) {
    if (m == mode) return name;
  }
  return "?";
}

std::optional<TLrptMode> ParseLrptMode(std::string_view name) {
  for (const auto& [m, n] : kNames) {
    if (name == n) return m;
  }
  return std::nullopt;
}

}  // namespace pellmark::lrpt
