#include "core/CommandLine.hpp"

#include <charconv>
#include <system_error>

namespace pellmark::core {

TCommandLine::TCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

bool TCommandLine::Next() {
  if (options_ && next_ < args_.size() && args_[next_] == "--") {
    options_ = false;
    ++next_;
  }
  if (next_ >= args_.size()) return false;
  arg_ = args_[next_++];
  return true;
}

bool TCommandLine::Flag(std::string_view name) const { return options_ && arg_ == name; }

bool TCommandLine::Flag(std::string_view short_name, std::string_view long_name) const {
  return Flag(short_name) || Flag(long_name);
}

bool TCommandLine::Option(std::string_view name) const {
  return options_ && arg_.starts_with(name) && (arg_.size() == name.size() || arg_[name.size()] == '=');
}

std::optional<std::string> TCommandLine::Value() {
  const size_t equals = arg_.find('=');
  if (equals != std::string::npos) return arg_.substr(equals + 1);
  if (next_ >= args_.size()) return std::nullopt;
  return args_[next_++];
}

bool TCommandLine::LooksLikeOption() const { return options_ && arg_.size() > 1 && arg_[0] == '-'; }

std::optional<double> NumberIn(std::string_view text, double low, double high) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value >= low && value <= high))
    return std::nullopt;
  return value;
}

}  // namespace pellmark::core
