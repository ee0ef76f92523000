#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The option words the controller's commands share: "--name VALUE" or "--name=VALUE".
namespace pellmark::app {

// A command line the command cannot take; its text says what is wrong.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether the argument is the option, alone or as "name=VALUE".
bool IsOption(std::string_view arg, std::string_view name);

// The option's value: after its "=", else the next argument (moving i on to it). Throws
// TUsageError "NAME wants a value" when there is none.
std::string OptionValue(std::span<const std::string_view> args, size_t& i, std::string_view name);

}  // namespace pellmark::app
