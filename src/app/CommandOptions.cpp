#include "app/CommandOptions.hpp"

namespace pellmark::app {

namespace {

bool HasInlineValue(std::string_view arg, std::string_view name) {
  return arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=';
}

}  // namespace

bool IsOption(std::string_view arg, std::string_view name) {
  return arg == name || HasInlineValue(arg, name);
}

std::string OptionValue(std::span<const std::string_view> args, size_t& i, std::string_view name) {
  const std::string_view arg = args[i];
  if (HasInlineValue(arg, name)) return std::string(arg.substr(name.size() + 1));
  if (++i == args.size()) throw TUsageError(std::string(name) + " wants a value");
  return std::string(args[i]);
}

}  // namespace pellmark::app
