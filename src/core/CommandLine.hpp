#pragma once
// The companions' command lines walked one way: options first, until "--"; an option's value
// follows it ("--opt VALUE") or is joined to it ("--opt=VALUE"). A value is taken as it is, so
// a negative number ("-74.0") is a value, not an option.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::core {

class TCommandLine {
 public:
  TCommandLine(int argc, const char* const* argv);

  // Moves to the next argument; false when none is left. A first "--" is taken here: after
  // it every argument is a plain one.
  bool Next();
  const std::string& Arg() const { return arg_; }
  // Options are still read: no "--" seen yet.
  bool Options() const { return options_; }

  // The argument is one of these options, exactly (for options without a value).
  bool Flag(std::string_view name) const;
  bool Flag(std::string_view short_name, std::string_view long_name) const;
  // The argument is this option, alone or joined to its value by "=".
  bool Option(std::string_view name) const;
  // The value of the option Option() matched: after its "=", else the next argument (taken);
  // none when it is the last argument.
  std::optional<std::string> Value();
  // Starts with '-' and is more than a '-' alone, while options are read.
  bool LooksLikeOption() const;

 private:
  std::vector<std::string> args_;
  size_t next_ = 0;
  std::string arg_;
  bool options_ = true;
};

// The whole text as a number from low to high; none for anything else (blank, trailing text,
// out of range, NaN).
std::optional<double> NumberIn(std::string_view text, double low, double high);

}  // namespace pellmark::core
